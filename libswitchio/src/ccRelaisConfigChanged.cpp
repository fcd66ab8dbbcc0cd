/*
 * Wraps a relay configuration as the payload of the notice a client sends when that configuration
 * has changed, with a version written ahead of it.
 */
#include "switchio/ccRelaisConfigChanged.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"

namespace switchIO {

fwk::RegisterObject<ccRelaisConfigChanged> r_ccRelaisConfigChanged;

bool ccRelaisConfigChanged::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_config.Serialize(buffer);
}

bool ccRelaisConfigChanged::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    // Checked before m_config is touched, so a payload of another version leaves the object as it
    // was. The mask shows the version as one byte: a result of -1 is traced as 255.
    if (!IsVersion(version, Version())) {
        FWK_TRACE("SWITCHIO", "103", 1,
                  "ccRelaisConfigChanged::Deserialize invalid version " +
                      std::to_string(version & 0xFF),
                  "");
        return false;
    }
    m_config.Deserialize(buffer);
    return true;
}

std::string ccRelaisConfigChanged::ToString(const std::string& format) const {
    const std::string head = format == "SI"
                                 ? "ccRelaisConfigChanged: [ "
                                 : "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + " [ ";
    return head + m_config.ToString(format) + " ]";
}

} // namespace switchIO
