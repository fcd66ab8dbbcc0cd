#pragma once

#include "journalio/cAuditBound.h"

#include "fwk/cServiceClient.h"

#include <deque>
#include <string>

namespace fwk {
class cData;
class cTime;
class s_map_string_string;
class s_uuid;
} // namespace fwk

namespace journalIO {
class ccAuditRecord;
}

namespace secureIO {
class ccSecurityContext;
}

namespace logClient {

class ILogClientProtocol;

// The bus client of the log service (access point "log.sap", default
// "127.0.0.1:3503"). It hands audit records over one-way, keeps the records it
// could not send while the service is unreachable and sends them when the
// connection comes up, sets and clears logs synchronously and queries them.
class cLogClient : public fwk::cServiceClient {
public:
    // Registers the client as a message sink of `service`; the owner then sets the
    // protocol, registers the client with RegisterLogClient and calls Start.
    explicit cLogClient(fwk::cService* service);
    // Releases the records still queued (they are never sent) and, when this client
    // is the registered audit client, clears that registration and its trace hook.
    ~cLogClient() override;

    void SetProtocol(ILogClientProtocol* protocol) { m_protocol = protocol; }

    // "LOG::CREATE-AUDIT-RECORD-REQ", one-way, without transaction id. True when sent:
    // the message took the caller's reference. False when not connected or the send
    // failed: the record and the reference stay the caller's.
    bool SendAuditRecord(journalIO::ccAuditRecord* record);
    // A record with the current time and the process name as subject id.
    bool CreateAuditRecord(const std::string& domain, const std::string& level,
                           const std::string& eventId, const std::string& userId,
                           const fwk::cData& evidence, const std::string& message);
    // Sends a new record, or queues it when it cannot be sent; true either way.
    bool CreateAuditRecord2(const std::string& domain, const std::string& level,
                            const std::string& eventId, const std::string& subjectId,
                            const std::string& userId, const fwk::cData& evidence,
                            const fwk::cTime& auditTime, const std::string& message);
    // A record a peer can cause at will: written or counted by the client's bound
    // (cAuditBound, a minute's interval) under `cause` and `peer`; an empty subject is
    // the process name.
    void CreateBoundedAuditRecord(const std::string& cause, const cAuditBound::Peer& peer,
                                  const cAuditBound::Record& record);

    // "LOG::SET-REQ" with the caller's transaction id, waiting up to 10000 ms for
    // "LOG::SET-RES". False when not connected (error unchanged), with "request
    // timeout" or "invalid response object", or with the service's reason.
    bool SetLogSync(const fwk::s_uuid& tid, const std::string& domain, unsigned int maxCount,
                    std::string& error);
    // "LOG::CLEAR-REQ" carrying the context (borrowed; null for none), waiting up to
    // 10000 ms for "LOG::CLEAR-RES"; failures as SetLogSync.
    bool ClearLogSync(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                      const std::string& domain, std::string& error);
    // "LOG::QUERY-REQ" carrying the context and the parameters (both borrowed, either
    // may be null); the answer comes as the protocol's OnQueryLogResponse. Not
    // connected: false and the protocol's OnError with "not connected".
    bool QueryLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                  const std::string& domain, fwk::s_map_string_string* params);

    // Handler of "LOG::QUERY-RES".
    void OnQueryLogResponse(fwk::cMsg& msg);

    void InitMessageMap() override;
    void OnConnect() override;
    void OnClose() override;
    bool DispatchMessage(fwk::cMsg& msg) override;
    // Tells the records the bound has counted before the connection goes.
    void Stop() override;

private:
    bool SendLogSync(fwk::cMsg& request, const std::string& replyName, std::string& error);
    // Appends to the queue; when it is full, a trace record ("System.Trace") gives
    // way before a real one, and among equals the oldest.
    void Enqueue(journalIO::ccAuditRecord* record);

    // At most this many unsent records are kept.
    static constexpr std::size_t kMaxUnsent = 21;

    ILogClientProtocol* m_protocol = nullptr;
    // Oldest first; the queue holds one reference on each record.
    std::deque<journalIO::ccAuditRecord*> m_unsent;
    cAuditBound m_bound;
};

} // namespace logClient
