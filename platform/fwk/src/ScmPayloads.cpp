// The payloads of the service control protocol.
#include "fwk/RegisterObject.h"
#include "fwk/ccScmProcessInfo.h"
#include "fwk/ccScmRunLevel.h"
#include "fwk/s_snoop.h"

namespace fwk {

RegisterObject<ccScmProcessInfo> r_ccScmProcessInfo;
RegisterObject<s_list_ccScmProcess> r_s_list_ccScmProcess;
RegisterObject<ccScmRunLevel> r_ccScmRunLevel;
RegisterObject<s_snoop> r_s_snoop;

// The order of this chain is the byte form, so it must change together with Deserialize. It stops
// at the first failure and does not itself take back what was already written.
bool ccScmProcessInfo::Serialize(cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && m_pid.Serialize(buffer) && m_name.Serialize(buffer) && m_sap.Serialize(buffer);
}

// The version is tested first, so a rejected one leaves the fields untouched. A failure further on
// can leave earlier fields already replaced.
bool ccScmProcessInfo::Deserialize(cSerializeBuffer& buffer) {
    return IsVersion(DeserializeVersion(buffer), 1) && m_pid.Deserialize(buffer) && m_name.Deserialize(buffer) &&
           m_sap.Deserialize(buffer);
}

std::string ccScmProcessInfo::ToString(const std::string& /*format*/) const {
    return "pid=" + m_pid.ToString("") + " name=" + m_name.str() + " sap=" + m_sap.str();
}

// Level, status and text go out in the order in which Deserialize reads them back.
bool ccScmRunLevel::Serialize(cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && m_level.Serialize(buffer) && m_status.Serialize(buffer) &&
           m_text.Serialize(buffer);
}

// Nothing is restored on failure: if the text cannot be read, level and status may already hold
// new values.
bool ccScmRunLevel::Deserialize(cSerializeBuffer& buffer) {
    return IsVersion(DeserializeVersion(buffer), 1) && m_level.Deserialize(buffer) && m_status.Deserialize(buffer) &&
           m_text.Deserialize(buffer);
}

// The free text stands last, so spaces in it cannot blur the fields before it.
std::string ccScmRunLevel::ToString(const std::string& /*format*/) const {
    return "level=" + m_level.ToString("") + " status=" + m_status.ToString("") + " text=" + m_text.str();
}

// The direction travels as text, not as a flag, between process name and message.
bool s_snoop::Serialize(cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && m_pid.Serialize(buffer) && m_process.Serialize(buffer) &&
           m_direction.Serialize(buffer) && m_message.Serialize(buffer);
}

bool s_snoop::Deserialize(cSerializeBuffer& buffer) {
    return IsVersion(DeserializeVersion(buffer), 1) && m_pid.Deserialize(buffer) && m_process.Deserialize(buffer) &&
           m_direction.Deserialize(buffer) && m_message.Deserialize(buffer);
}

// For pid 42, process p and a sent message hello this gives "42 p out hello".
std::string s_snoop::ToString(const std::string& /*format*/) const {
    return m_pid.ToString("") + " " + m_process.str() + " " + m_direction.str() + " " + m_message.str();
}

} // namespace fwk
