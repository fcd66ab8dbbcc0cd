#pragma once

#include <string>

namespace fwk {
class cData;
struct cTraceEntry;
} // namespace fwk

// The audit API: every service writes its audit records through these, by way of the
// one log client it has registered. Domain, level and event id are words of the audit
// vocabulary (journalio/AuditVocabulary.h).
namespace logClient {

class cLogClient;

// Makes `client` the process's audit client (null: none) and installs
// CreateAuditRecordByTraceEntry as the framework's trace hook. A client that is
// destroyed while registered clears the registration itself.
void RegisterLogClient(cLogClient* client);

// False, and nothing is created, without a registered client; otherwise the record
// is sent or queued and the result is true.
bool CreateAuditRecord(const std::string& domain, const std::string& level,
                       const std::string& eventId, const std::string& message);
bool CreateAuditRecordWithUser(const std::string& domain, const std::string& level,
                               const std::string& eventId, const std::string& userId,
                               const std::string& message);
bool CreateAuditRecordWithUserEvidence(const std::string& domain, const std::string& level,
                                       const std::string& eventId, const std::string& userId,
                                       const fwk::cData& evidence, const std::string& message);

// The trace hook: an audit record of the log class "manufactor" and the event
// "System.Trace" for each trace record the framework passes (those that report a
// failure). Its subject id is the trace's module word, "/", its source file, "-"
// and its call site id; level 1 gives "error", 2 "info", 0 "debug", any other an
// empty level. A trace made while a peer is handled (fwk::cTraceSubject) names that
// peer after its text. The records pass the client's bound (cAuditBound) with the call
// site as the cause and the trace's subject as the peer: of each call site and peer the
// first few of a minute are written, the rest told in one record at its end, so a peer
// that fails on purpose cannot wash the log out. Traces made while a record is being
// written are not turned into records again.
bool CreateAuditRecordByTraceEntry(const fwk::cTraceEntry& entry);

} // namespace logClient
