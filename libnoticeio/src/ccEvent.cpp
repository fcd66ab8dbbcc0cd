/*
 * Writes an event as bytes, reads it back and renders it as text. The reader picks its branch by
 * the version in front; within version 2 both directions handle the members in the same order, so
 * they have to change together. Registration at load lets the object factory rebuild an event from
 * its type name.
 */
#include "noticeio/ccEvent.h"

#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"

namespace noticeIO {

fwk::RegisterObject<ccEvent> r_ccEvent;

bool ccEvent::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    // A member that cannot be written fails the whole form rather than leave a gap.
    return m_id.Serialize(buffer) && m_key.Serialize(buffer) && m_value.Serialize(buffer) &&
           m_level.Serialize(buffer) && m_auditTime.Serialize(buffer);
}

bool ccEvent::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (IsVersion(version, 1)) {
        // Id, level and audit time are not in this form and keep whatever the object held before.
        return m_key.Deserialize(buffer) && m_value.Deserialize(buffer);
    }
    if (IsVersion(version, 2)) {
        // Reading stops at the first member that fails; the members before it already hold the new
        // values.
        return m_id.Deserialize(buffer) && m_key.Deserialize(buffer) &&
               m_value.Deserialize(buffer) && m_level.Deserialize(buffer) &&
               m_auditTime.Deserialize(buffer);
    }
    // A negative version is refused without a trace. Otherwise the low byte alone is reported, so
    // the header 03 02 gives 3.
    if (version >= 0) {
        FWK_TRACE("SYSK", "135", 1,
                  "ccEvent::Deserialize invalid version " + std::to_string(version & 0xFF), "");
    }
    return false;
}

std::string ccEvent::ToString(const std::string& format) const {
    if (format == "SI") {
        return "id=" + m_id.str() + "\r\nkey=" + m_key.str() + "\r\nvalue=" + m_value.str() +
               "\r\nlevel=" + m_level.str() + "\r\nauditTime=" + m_auditTime.ToString("");
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + ", id=" + m_id.str() +
           ", key=" + m_key.str() + ", value=" + m_value.str() + ", level=" + m_level.str() +
           ", auditTime=" + m_auditTime.ToString("");
}

} // namespace noticeIO
