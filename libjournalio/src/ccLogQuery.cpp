/*
 * Carries the domain of a log query and its optional parameters.
 */
#include "journalio/ccLogQuery.h"

#include "LogVersion.h"

#include "fwk/RegisterObject.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_bool.h"

namespace journalIO {

fwk::RegisterObject<ccLogQuery> r_ccLogQuery;

ccLogQuery::~ccLogQuery() {
    AssignParams(nullptr);
}

// Takes over the caller's reference without adding one, and releases the one held before; null
// only lets go. A pointer that is already held must come with a second reference, because the
// first is released here.
void ccLogQuery::AssignParams(fwk::s_map_string_string* params) {
    fwk::s_map_string_string* previous = m_params;
    m_params = params;
    if (previous != nullptr) {
        previous->Release();
    }
}

bool ccLogQuery::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_domain.Serialize(buffer);
    // The flag tells the reader whether a map follows: null writes false and nothing more, an
    // empty map writes true and then the map.
    fwk::s_bool(m_params != nullptr).Serialize(buffer);
    return m_params == nullptr || m_params->Serialize(buffer);
}

bool ccLogQuery::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!IsLogVersion(DeserializeVersion(buffer), sTypeName(), "163")) {
        return false;
    }
    fwk::s_bool present;
    if (!m_domain.Deserialize(buffer) || !present.Deserialize(buffer)) {
        return false;
    }
    // The bytes decide: a form without parameters leaves none behind.
    AssignParams(present ? new fwk::s_map_string_string() : nullptr);
    if (m_params != nullptr) {
        m_params->Deserialize(buffer);
    }
    return true;
}

std::string ccLogQuery::ToString(const std::string& format) const {
    return "domain=" + m_domain.str() +
           ", params=" + (m_params != nullptr ? m_params->ToString(format) : "NULL");
}

} // namespace journalIO
