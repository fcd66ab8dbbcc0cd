/*
 * Carries a log's domain and maximum count for set and clear requests, and holds the version check
 * shared by the log payloads.
 */
#include "journalio/ccLog.h"

#include "LogVersion.h"

#include "fwk/RegisterObject.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTracepoint.h"

namespace journalIO {

fwk::RegisterObject<ccLog> r_ccLog;

bool IsLogVersion(int read, const std::string& className, const char* traceId) {
    // A negative value means that no header was read, so there is no version to name in a trace.
    if (read < 0) {
        return false;
    }
    if (!fwk::ISerialize::IsVersion(read, 1)) {
        FWK_TRACE("JOURNALIO", traceId, 1,
                  className + "::Deserialize invalid version " + std::to_string(read & 0xFF), "");
        return false;
    }
    return true;
}

bool ccLog::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_domain.Serialize(buffer);
    m_maxCount.Serialize(buffer);
    return true;
}

bool ccLog::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!IsLogVersion(DeserializeVersion(buffer), sTypeName(), "162")) {
        return false;
    }
    // The count is part of the bytes even for a clear request, which sets only the domain.
    return m_domain.Deserialize(buffer) && m_maxCount.Deserialize(buffer);
}

std::string ccLog::ToString(const std::string& format) const {
    return "domain=" + m_domain.str() + ", maxCount=" + m_maxCount.ToString(format);
}

} // namespace journalIO
