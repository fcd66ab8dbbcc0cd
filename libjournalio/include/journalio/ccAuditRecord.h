#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/cTime.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"

#include <string>

namespace journalIO {

// One audit record, as every process hands it to the log service and as the log
// service returns it in query results. Byte form version 3; versions 1 and 2 (without
// the trailing fields) are still read. XML is written only.
class ccAuditRecord : public fwk::ISerialize {
public:
    ccAuditRecord() = default;
    // Id 0, count 1, destination, outcome, analyzed and send state empty.
    ccAuditRecord(const std::string& domain, const std::string& level, const std::string& eventId,
                  const std::string& subjectId, const std::string& userId,
                  const fwk::cData& evidence, const fwk::cTime& auditTime,
                  const std::string& message);

    std::string GetDomain() const { return m_domain; }
    std::string GetLevel() const { return m_level; }
    std::string GetEventId() const { return m_eventId; }
    std::string GetSubjectId() const { return m_subjectId; }
    std::string GetUserId() const { return m_userId; }
    std::string GetMessage() const { return m_message; }
    void SetCount(unsigned long long count) { m_count = count; }

    // True when `other` repeats this record (same domain, level, event id, subject id,
    // user id and message); then `other` carries the repetition count on.
    bool CanJoin(ccAuditRecord* other) const;

    static std::string sTypeName() { return "ccAuditRecord"; }
    int Version() const override { return 3; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // An element named `name`, or "audit-record" without one.
    bool Serialize(xmlNode*& node, const char* name) const override;
    // "AUDIT-ANALYZER" leaves out id, audit time, analyzed and send state.
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_basic_int<long long> m_id;
    fwk::s_string m_domain;
    fwk::s_string m_level;
    fwk::s_string m_eventId;
    fwk::s_string m_subjectId;
    fwk::s_string m_userId;
    fwk::cTime m_auditTime;
    fwk::s_string m_message;
    fwk::s_string m_destination;
    fwk::s_string m_outcome;
    fwk::s_data m_evidence;
    fwk::s_basic_int<unsigned long long> m_count = 1ULL;
    fwk::s_string m_analyzed;
    fwk::s_string m_sendState;
    // Set once a record has been joined to its predecessor; never travels.
    bool m_joined = false;
};

} // namespace journalIO
