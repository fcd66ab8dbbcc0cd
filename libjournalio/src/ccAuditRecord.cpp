/*
 * Carries one audit record as bytes, as XML and as text. The byte form is a version header
 * followed by the fields in a fixed order, which Serialize and Deserialize must share. The fields
 * of later versions stand at the end, so that Deserialize can still read the shorter versions 1
 * and 2. CanJoin folds equal records by passing a running count from one to the next.
 */
#include "journalio/ccAuditRecord.h"

#include "fwk/RegisterObject.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTracepoint.h"
#include "treekit/xml.h"

namespace journalIO {

fwk::RegisterObject<ccAuditRecord> r_ccAuditRecord;

ccAuditRecord::ccAuditRecord(const std::string& domain, const std::string& level,
                             const std::string& eventId, const std::string& subjectId,
                             const std::string& userId, const fwk::cData& evidence,
                             const fwk::cTime& auditTime, const std::string& message)
    : m_domain(domain), m_level(level), m_eventId(eventId), m_subjectId(subjectId),
      m_userId(userId), m_auditTime(auditTime), m_message(message), m_evidence(evidence) {}

// A match changes the other record, so this is more than a question. For equal records A, B and C,
// A.CanJoin(B) sets B's count to 1 and B.CanJoin(C) sets C's to 2: the count tells how many went
// before. The id, time, evidence, destination and outcome aren't compared, so records that differ
// only in these still join.
bool ccAuditRecord::CanJoin(ccAuditRecord* other) const {
    if (other == nullptr || m_domain != other->m_domain || m_level != other->m_level ||
        m_eventId != other->m_eventId || m_subjectId != other->m_subjectId ||
        m_userId != other->m_userId || m_message != other->m_message) {
        return false;
    }
    // m_count matters only once m_joined is set; otherwise the count starts at 1, whatever m_count
    // holds.
    other->m_count = m_joined ? m_count + 1 : 1ULL;
    other->m_joined = true;
    return true;
}

bool ccAuditRecord::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_id.Serialize(buffer);
    m_domain.Serialize(buffer);
    m_level.Serialize(buffer);
    m_eventId.Serialize(buffer);
    m_subjectId.Serialize(buffer);
    m_userId.Serialize(buffer);
    m_auditTime.Serialize(buffer);
    m_message.Serialize(buffer);
    m_destination.Serialize(buffer);
    m_outcome.Serialize(buffer);
    m_evidence.Serialize(buffer);
    m_count.Serialize(buffer);
    m_analyzed.Serialize(buffer);
    m_sendState.Serialize(buffer);
    return true;
}

bool ccAuditRecord::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int header = DeserializeVersion(buffer);
    if (header < 0) {
        return false;
    }
    // Version 1 ends after the evidence, version 2 after the count.
    const int version = header & 0xFF;
    // Only the low 8 bits are compared: a header of 0x0103 gives version 3. A higher version is
    // refused, as its layout isn't known here.
    if (version < 1 || version > 3) {
        FWK_TRACE("SYSK", "111", 1,
                  "ccAuditRecord::Deserialize invalid version " + std::to_string(version), "");
        return false;
    }
    // The chain stops at the first field that can't be read, and the fields before it are already
    // overwritten, so a record must not be used after false.
    bool read = m_id.Deserialize(buffer) && m_domain.Deserialize(buffer) &&
                m_level.Deserialize(buffer) && m_eventId.Deserialize(buffer) &&
                m_subjectId.Deserialize(buffer) && m_userId.Deserialize(buffer) &&
                m_auditTime.Deserialize(buffer) && m_message.Deserialize(buffer) &&
                m_destination.Deserialize(buffer) && m_outcome.Deserialize(buffer) &&
                m_evidence.Deserialize(buffer);
    if (read && version >= 2) {
        read = m_count.Deserialize(buffer);
    }
    // For an older form, the fields it lacks keep the values they had before the call.
    if (read && version >= 3) {
        read = m_analyzed.Deserialize(buffer) && m_sendState.Deserialize(buffer);
    }
    return read;
}

bool ccAuditRecord::Serialize(xmlNode*& node, const char* name) const {
    // The caller supplies the node; this method renames and fills it but never creates one.
    if (node == nullptr) {
        return false;
    }
    xml::xmlNodeSetName(node, name != nullptr && *name != '\0' ? name : "audit-record");
    SerializeVersion(node);
    xml::xmlNodeAddAttr(node, "id", m_id.ToString(""));
    xml::xmlNodeAddChild(node, "domain", m_domain);
    xml::xmlNodeAddChild(node, "level", m_level);
    xml::xmlNodeAddChild(node, "event-id", m_eventId);
    xml::xmlNodeAddChild(node, "subject-id", m_subjectId);
    xml::xmlNodeAddChild(node, "user-id", m_userId);
    xml::xmlNodeAddChild(node, "audit-time", m_auditTime.ToISO8601String());
    xml::xmlNodeAddChild(node, "message", m_message);
    xml::xmlNodeAddChild(node, "destination", m_destination);
    xml::xmlNodeAddChild(node, "outcome", m_outcome);
    // Evidence can hold bytes that XML text doesn't allow, hence the Base64 form.
    xml::xmlNodeAddChild(node, "evidence", m_evidence.GetData().ToBase64());
    xml::xmlNodeAddChild(node, "count", m_count.ToString(""));
    xml::xmlNodeAddChild(node, "analyzed", m_analyzed);
    xml::xmlNodeAddChild(node, "send-state", m_sendState);
    return true;
}

std::string ccAuditRecord::ToString(const std::string& format) const {
    const std::string common =
        "domain=" + m_domain.ToString(format) + ", level=" + m_level.ToString(format) +
        ", event-id=" + m_eventId.ToString(format) +
        ", subject-id=" + m_subjectId.ToString(format) + ", user-id=" + m_userId.ToString(format);
    const std::string outcome = ", destination=" + m_destination.ToString(format) +
                                ", outcome=" + m_outcome.ToString(format) +
                                ", evidence=" + m_evidence.ToString(format) +
                                ", count=" + m_count.ToString(format);
    const std::string message = ", message=" + m_message.ToString(format);
    // This form leaves out the id, the audit time and the two processing fields, so records that
    // differ only in those give the same text.
    if (format == "AUDIT-ANALYZER") {
        return common + message + outcome;
    }
    return "id=" + m_id.ToString(format) + ", " + common +
           ", audit-time=" + m_auditTime.ToString(format) + message + outcome +
           ", analyzed=" + m_analyzed.ToString(format) +
           ", send-state=" + m_sendState.ToString(format);
}

} // namespace journalIO
