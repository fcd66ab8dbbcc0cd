/*
 * Keeps the message names in one place, so that sender and receiver cannot drift apart in
 * spelling. Each REQ name has a RES partner, while the CHANGED and DELETED names announce
 * something and get no answer. As constexpr arrays they are local to each source file that
 * includes them, so compare their text, not their addresses.
 */
#pragma once

// The names both bus ends of the relay manager speak, and the client name its
// stub serves.
namespace switchIO {

constexpr char kSwitchClientName[] = "switchClient";

constexpr char kMsgRelSwitchReq[] = "SWITCHYARD::ON-REL-SWITCH-REQ";
constexpr char kMsgRelSwitchRes[] = "SWITCHYARD::ON-REL-SWITCH-RES";
constexpr char kMsgRelSwitchStatusReq[] = "SWITCHYARD::ON-REL-SWITCH-STATUS-REQ";
constexpr char kMsgRelSwitchStatusRes[] = "SWITCHYARD::ON-REL-SWITCH-STATUS-RES";
constexpr char kMsgRelConfigChanged[] = "SWITCHYARD::ON-REL-CONFIG-CHANGED";
constexpr char kMsgRelConfigReq[] = "SWITCHYARD::ON-REL-CONFIG-REQ";
constexpr char kMsgRelConfigRes[] = "SWITCHYARD::ON-REL-CONFIG-RES";
constexpr char kMsgMagSensorReq[] = "SWITCHYARD::ON-MAG-SENSOR-REQ";
constexpr char kMsgMagSensorRes[] = "SWITCHYARD::ON-MAG-SENSOR-RES";
constexpr char kMsgRelSwitchtableChanged[] = "SWITCHYARD::ON-REL-SWITCHTABLE-CHANGED";
constexpr char kMsgRelSwitchtableDeleted[] = "SWITCHYARD::ON-REL-SWITCHTABLE-DELETED";
constexpr char kMsgSystemTimeChanged[] = "SYSTEM::ONTIMECHANGED";
// The spelling "SWTROFILE" is part of the message name; a change at one end alone would stop the
// notification from being recognised.
constexpr char kMsgCleanSwtProfileNotify[] = "SWITCHYARD::CLEAN-SWTROFILE-NOTIFY";
constexpr char kMsgOnConnect[] = "SWITCHYARD::ON-CONNECT";
constexpr char kMsgOnClose[] = "SWITCHYARD::ON-CLOSE";

} // namespace switchIO
