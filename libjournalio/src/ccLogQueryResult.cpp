/*
 * Carries the answer to a log query: the domain, success or an error text, and an optional list of
 * entries.
 */
#include "journalio/ccLogQueryResult.h"

#include "LogVersion.h"

#include "fwk/RegisterObject.h"
#include "fwk/cSerializeBuffer.h"

namespace journalIO {

fwk::RegisterObject<ccLogQueryResult> r_ccLogQueryResult;

ccLogQueryResult::~ccLogQueryResult() {
    AssignEntries(nullptr);
}

// The new list is stored before the old one is released, so m_entries never points to a released
// list. The reference passed in becomes this object's own, and the destructor gives it back
// through a call with null.
void ccLogQueryResult::AssignEntries(fwk::s_list_iserialize* entries) {
    fwk::s_list_iserialize* previous = m_entries;
    m_entries = entries;
    if (previous != nullptr) {
        previous->Release();
    }
}

bool ccLogQueryResult::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_domain.Serialize(buffer);
    m_success.Serialize(buffer);
    m_error.Serialize(buffer);
    // Null and an empty list stay distinct on the wire, since only a list that exists is announced
    // by true.
    fwk::s_bool(m_entries != nullptr).Serialize(buffer);
    return m_entries == nullptr || m_entries->Serialize(buffer);
}

bool ccLogQueryResult::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!IsLogVersion(DeserializeVersion(buffer), sTypeName(), "164")) {
        return false;
    }
    fwk::s_bool present;
    if (!m_domain.Deserialize(buffer) || !m_success.Deserialize(buffer) ||
        !m_error.Deserialize(buffer) || !present.Deserialize(buffer)) {
        // A failure up to here keeps the entries held before, though the fields already read are
        // overwritten.
        return false;
    }
    // The bytes decide: a form without entries leaves none behind.
    AssignEntries(present ? new fwk::s_list_iserialize() : nullptr);
    if (m_entries != nullptr) {
        m_entries->Deserialize(buffer);
    }
    return true;
}

std::string ccLogQueryResult::ToString(const std::string& format) const {
    return "domain=" + m_domain.ToString(format) + ", success=" + m_success.ToString(format) +
           ", error=" + m_error.ToString(format) +
           ", entries=" + (m_entries != nullptr ? m_entries->ToString(format) : "NULL");
}

} // namespace journalIO
