/*
 * Carries a switch table as an id, a validity start and end and a list of switch handlers, behind
 * a version mark. Writing and reading go through the four fields in the same fixed order, which is
 * the byte form itself.
 */
#include "switchio/ccRelaisSwtChanged.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"

namespace switchIO {

fwk::RegisterObject<ccRelaisSwtChanged> r_ccRelaisSwtChanged;

bool ccRelaisSwtChanged::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    // The chain stops at the first field that fails, leaving the earlier ones in the buffer.
    return m_id.Serialize(buffer) && m_validFrom.Serialize(buffer) && m_validTo.Serialize(buffer) &&
           m_switchHandlers.Serialize(buffer);
}

bool ccRelaisSwtChanged::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, Version())) {
        FWK_TRACE("SWITCHIO", "104", 1,
                  "ccRelaisSwtChanged::Deserialize invalid version " +
                      std::to_string(version & 0xFF),
                  "");
        return false;
    }
    // Each field is read straight into its member, so a failed read can leave a mix of new and old
    // values.
    return m_id.Deserialize(buffer) && m_validFrom.Deserialize(buffer) &&
           m_validTo.Deserialize(buffer) && m_switchHandlers.Deserialize(buffer);
}

std::string ccRelaisSwtChanged::ToString(const std::string& format) const {
    const std::string head = format == "SI"
                                 ? "ccRelaisSwtChanged: [ "
                                 : "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + " [ ";
    return head + "Id=" + m_id.str() + ", validFrom=" + m_validFrom.str() +
           ", validTo=" + m_validTo.str() +
           ", listSwichtHandler=" + m_switchHandlers.ToString(format) + " ]";
}

} // namespace switchIO
