/*
 * Writes, reads and prints a HAN session profile field by field, in one fixed order. Serialize
 * puts a version header first, and Deserialize chooses its field list by that header: a short one
 * for version 1, the full one for version 2, and refusal for the rest. Both stop at the first
 * field that fails, so a read that fails halfway leaves the earlier fields changed. The
 * registration object lets the object factory rebuild a profile from its type name.
 */
#include "homeio/ccHanProfile.h"

#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"

namespace homeIO {

fwk::RegisterObject<ccHanProfile> r_ccHanProfile;

ccHanProfile::ccHanProfile() {
    m_ip4Address.InitFromString("", 0);
}

bool ccHanProfile::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_id.Serialize(buffer) && m_description.Serialize(buffer) &&
           m_protocol.Serialize(buffer) && m_enable.Serialize(buffer) && m_port.Serialize(buffer) &&
           m_ip4Address.Serialize(buffer) && m_wanId.Serialize(buffer);
}

bool ccHanProfile::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    // The low byte alone decides, so a header of 257 (0x0101) is read as version 1.
    if (IsVersion(version, 1)) {
        // The older form has no description, address or WAN id: those keep their values.
        return m_id.Deserialize(buffer) && m_protocol.Deserialize(buffer) &&
               m_enable.Deserialize(buffer) && m_port.Deserialize(buffer);
    }
    if (IsVersion(version, 2)) {
        return m_id.Deserialize(buffer) && m_description.Deserialize(buffer) &&
               m_protocol.Deserialize(buffer) && m_enable.Deserialize(buffer) &&
               m_port.Deserialize(buffer) && m_ip4Address.Deserialize(buffer) &&
               m_wanId.Deserialize(buffer);
    }
    // A version below zero is refused without a trace. The text gives the low byte only: 0x0103 is
    // reported as 3.
    if (version >= 0) {
        FWK_TRACE("HOMEIO", "001", 1,
                  "ccHanProfile::Deserialize invalid version " + std::to_string(version & 0xFF),
                  "");
    }
    return false;
}

std::string ccHanProfile::ToString(const std::string& format) const {
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + ", id=" + m_id.ToString(format) +
           ", description=" + m_description.ToString(format) +
           ", protocol=" + m_protocol.ToString(format) + ", enable=" + m_enable.ToString(format) +
           ", port=" + m_port.ToString(format) + ", ip4_address=" + m_ip4Address.ToString(format) +
           ", wanId=" + m_wanId.ToString(format);
}

} // namespace homeIO
