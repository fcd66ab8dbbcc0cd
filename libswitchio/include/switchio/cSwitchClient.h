#pragma once

#include "fwk/cServiceClient.h"
#include "fwk/s_uuid.h"

#include <string>

namespace fwk {
class s_list_swt_switchhandler;
} // namespace fwk

namespace switchIO {
class RelayMgrConfig;
class ccRelaisSwitchCommand;
class ccRelaisSwitchStatusRequest;
} // namespace switchIO

namespace switchClient {

class ISwitchClientProtocol;

// The client of the relay manager: asynchronous requests under the caller's
// transaction id, one-way notices, and the answers and the relay manager's clean-up
// notice handed to the owner through ISwitchClientProtocol. It connects to
// "switchyard.sap" (default "127.0.0.1:3521") once the owner calls Start. It keeps
// no request state: an answer that never comes is never reported, and a request
// that cannot be sent is dropped without notice.
class cSwitchClient : public fwk::cServiceClient {
public:
    explicit cSwitchClient(fwk::cService* service);
    ~cSwitchClient() override;

    // Not owned; without one every message is traced and dropped.
    void SetProtocol(ISwitchClientProtocol* protocol) { m_protocol = protocol; }

    void InitMessageMap() override;
    bool DispatchMessage(fwk::cMsg& msg) override;

    // "SWITCHYARD::ON-REL-SWITCH-REQ", answered by "SWITCHYARD::ON-REL-SWITCH-RES".
    // Takes the caller's reference on the command.
    void SendRelaisSwitchCommandAsync(const fwk::s_uuid& tid,
                                      switchIO::ccRelaisSwitchCommand* command);
    // "SWITCHYARD::ON-REL-SWITCH-STATUS-REQ", answered by "-RES". Takes the caller's
    // reference on the request.
    void GetRelaisSwitchStatusAsync(const fwk::s_uuid& tid,
                                    switchIO::ccRelaisSwitchStatusRequest* request);
    // "SWITCHYARD::ON-REL-CONFIG-REQ", answered by "SWITCHYARD::ON-REL-CONFIG-RES".
    void GetRelaisConfigAsync(const fwk::s_uuid& tid);
    // "SWITCHYARD::ON-MAG-SENSOR-REQ", answered by "SWITCHYARD::ON-MAG-SENSOR-RES".
    void GetMagneticSensorStatusAsync(const fwk::s_uuid& tid);
    // "SWITCHYARD::ON-REL-CONFIG-CHANGED" with a copy of the configuration.
    void RelaisConfigChanged(const switchIO::RelayMgrConfig& config);
    // "SWITCHYARD::ON-REL-SWITCHTABLE-CHANGED" with copies of the profile's parts.
    // The relay manager sends its clean-up notices to the client that sent the last.
    void RelaisSwitchtableChanged(const std::string& profileId, const std::string& validFrom,
                                  const std::string& validTo,
                                  const fwk::s_list_swt_switchhandler& handlers);
    // "SWITCHYARD::ON-REL-SWITCHTABLE-DELETED" with the profile id alone.
    void RelaisSwitchtableDeleted(const std::string& profileId);
    // "SYSTEM::ONTIMECHANGED", without payload.
    void SystemTimeChanged();
    // The relay manager checks configurations itself; always true, nothing is sent.
    bool ValidateRelaisConfig(const std::string& id, const std::string& description,
                              const switchIO::RelayMgrConfig& config);

    void OnRelaisSwitchResponse(fwk::cMsg& msg);
    void OnRelaisSwitchStatusResponse(fwk::cMsg& msg);
    void OnRelaisConfigResponse(fwk::cMsg& msg);
    void OnMagneticSensorStatusResponse(fwk::cMsg& msg);
    void OnCleanSwtProfileNotify(fwk::cMsg& msg);

private:
    // Sends a request or notice; its result is not looked at. Takes the payload.
    void Post(const std::string& name, const fwk::s_uuid& tid, fwk::ISerialize* payload);
    // Hands an answer's payload of class T, borrowed, to a protocol slot.
    template <typename T, typename Slot> void Forward(fwk::cMsg& msg, Slot slot);

    ISwitchClientProtocol* m_protocol = nullptr;
};

} // namespace switchClient
