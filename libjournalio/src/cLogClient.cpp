/*
 * Sends audit records and log requests over a service connection, and hands answers and connection
 * events to m_protocol. Records that can't be sent wait in m_unsent, which OnConnect empties in
 * order on the next connection. Bounded records pass through m_bound first, whose writer comes
 * back to CreateAuditRecord2. Setting and clearing a log block in SendLogSync until the answer or
 * the timeout, while a query returns once it is sent and is answered later through
 * OnQueryLogResponse. Stop flushes the bound before it stops the connection, so that the last
 * summaries are still written as records.
 */
#include "journalio/cLogClient.h"

#include "AuditRegistration.h"
#include "journalio/AuditVocabulary.h"
#include "journalio/ILogClientProtocol.h"
#include "journalio/ccAuditRecord.h"
#include "journalio/ccLog.h"
#include "journalio/ccLogQuery.h"
#include "journalio/ccLogQueryResult.h"

#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTime.h"
#include "fwk/cTracepoint.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/ccResponse.h"

#include <algorithm>

namespace logClient {

namespace {
const std::string kDefaultSap = "127.0.0.1:3503";
// How long a set or clear request blocks the loop for its answer.
constexpr unsigned kSyncTimeoutMs = 10000;
} // namespace

cLogClient::cLogClient(fwk::cService* service)
    : cServiceClient(service, "logClient", kDefaultSap, "LOG::ON-CONNECT", "LOG::ON-CLOSE"),
      m_bound(service, cAuditBound::kIntervalMs, [this](const cAuditBound::Record& record) {
          // An empty subject stands for this process. The time is that of the writing, so a
          // summary carries the time of its flush and tells the times of its events only in the
          // text.
          CreateAuditRecord2(record.domain, record.level, record.event,
                             record.subject.empty() ? fwk::GetProcessName() : record.subject,
                             record.user, fwk::cData(), fwk::cTime::Now(true), record.text);
      }) {
    SetSap(fwk::fwkProperties().GetStringForKey("log.sap", kDefaultSap));
    service->RegisterMessageSink(this);
}

cLogClient::~cLogClient() {
    ForgetLogClient(this);
    // The queue owns one reference to each record; what is still unsent at this point is lost.
    for (journalIO::ccAuditRecord* record : m_unsent) {
        record->Release();
    }
    m_unsent.clear();
}

void cLogClient::InitMessageMap() {
    AddEntry("LOG::QUERY-RES", &cLogClient::OnQueryLogResponse, nullptr);
}

bool cLogClient::DispatchMessage(fwk::cMsg& msg) {
    // This check comes first, so the connect and close branches below can use m_protocol without a
    // test of their own.
    if (m_protocol == nullptr) {
        FWK_TRACE("JOURNALIO", "092", 1, "ILogClientProtocol not implemented", "");
        return false;
    }
    if (msg == "LOG::ON-CONNECT") {
        m_protocol->OnConnect(this);
        return true;
    }
    if (msg == "LOG::ON-CLOSE") {
        m_protocol->OnClose(this);
        return true;
    }
    return ProcessMessageHandlers(msg);
}

void cLogClient::OnConnect() {
    // The queued records go out before anything else, the trace below included, so
    // that the service receives the records in the order they were written.
    while (!m_unsent.empty()) {
        // The record leaves the queue before the send, because a successful send gives its
        // reference to the message.
        journalIO::ccAuditRecord* record = m_unsent.front();
        m_unsent.pop_front();
        if (SendAuditRecord(record)) {
            continue;
        }
        if (!IsConnected()) {
            // Lost again: the record keeps its place for the next connection.
            if (m_unsent.size() < kMaxUnsent) {
                // Taking the record out freed a place, so the queue can be full again only if
                // records were added during the send. In that case this record, the oldest, gives
                // way.
                m_unsent.push_front(record);
            } else {
                record->Release();
            }
            break;
        }
        // Refused on an open connection (too large to send): it never will go out,
        // and must not hold back the records behind it.
        record->Release();
    }
    FWK_TRACE("SYSK", "112", 0, "logClient connected", "");
}

void cLogClient::OnClose() {
    FWK_TRACE("SYSK", "113", 0, "logClient closed", "");
}

// True means that the message took over the caller's reference. On false the caller still owns the
// record and must queue or release it, as CreateAuditRecord2 and OnConnect do.
bool cLogClient::SendAuditRecord(journalIO::ccAuditRecord* record) {
    if (record == nullptr || !IsConnected()) {
        return false;
    }
    const cTraceHookPause pause;
    fwk::cMsg msg("LOG::CREATE-AUDIT-RECORD-REQ");
    msg.AssignObject(record);
    if (Send(msg) > 0) {
        return true;
    }
    // Without the detach, the message would release a record that the caller goes on to use.
    msg.DetachObject();
    return false;
}

bool cLogClient::CreateAuditRecord(const std::string& domain, const std::string& level,
                                   const std::string& eventId, const std::string& userId,
                                   const fwk::cData& evidence, const std::string& message) {
    return CreateAuditRecord2(domain, level, eventId, fwk::GetProcessName(), userId, evidence,
                              fwk::cTime::Now(true), message);
}

// The result is true even when the record was only queued, or dropped by a full queue, so it
// doesn't tell the caller that the service has the record.
bool cLogClient::CreateAuditRecord2(const std::string& domain, const std::string& level,
                                    const std::string& eventId, const std::string& subjectId,
                                    const std::string& userId, const fwk::cData& evidence,
                                    const fwk::cTime& auditTime, const std::string& message) {
    auto* record = new journalIO::ccAuditRecord(domain, level, eventId, subjectId, userId, evidence,
                                                auditTime, message);
    if (!SendAuditRecord(record)) {
        Enqueue(record);
    }
    return true;
}

void cLogClient::CreateBoundedAuditRecord(const std::string& cause, const cAuditBound::Peer& peer,
                                          const cAuditBound::Record& record) {
    m_bound.Add(cause, peer, record);
}

void cLogClient::Stop() {
    m_bound.Flush();
    cServiceClient::Stop();
}

// Takes over the caller's reference. With a full queue of real A, trace T and real B, a new real
// record C pushes out T and leaves A, B, C. Were no trace queued, C would push out A, while a new
// trace record would itself be released.
void cLogClient::Enqueue(journalIO::ccAuditRecord* record) {
    if (m_unsent.size() >= kMaxUnsent) {
        // A trace record gives way first: the oldest one queued, else the new record
        // itself when it is one. Only a real record pushes out a real record.
        const auto isTrace = [](const journalIO::ccAuditRecord* queued) {
            return queued->GetEventId() == journalIO::kEventSystemTrace;
        };
        auto out = std::find_if(m_unsent.begin(), m_unsent.end(), isTrace);
        if (out == m_unsent.end() && isTrace(record)) {
            record->Release();
            return;
        }
        if (out == m_unsent.end()) {
            out = m_unsent.begin();
        }
        (*out)->Release();
        m_unsent.erase(out);
    }
    m_unsent.push_back(record);
}

bool cLogClient::SetLogSync(const fwk::s_uuid& tid, const std::string& domain,
                            unsigned int maxCount, std::string& error) {
    // Without a connection, false comes back with the error text untouched, here and in
    // ClearLogSync; the other failures go through SendLogSync, which sets it.
    if (!IsConnected()) {
        return false;
    }
    auto* log = new journalIO::ccLog();
    log->SetDomain(domain);
    log->SetMaxCount(maxCount);
    fwk::cMsg request("LOG::SET-REQ");
    request.SetTid(tid);
    request.AssignObject(log);
    return SendLogSync(request, "LOG::SET-RES", error);
}

bool cLogClient::ClearLogSync(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                              const std::string& domain, std::string& error) {
    if (!IsConnected()) {
        return false;
    }
    auto* log = new journalIO::ccLog();
    log->SetDomain(domain);
    fwk::cMsg request("LOG::CLEAR-REQ");
    request.SetTid(tid);
    request.AssignObject(log);
    if (context != nullptr) {
        // The message gives up one reference to the context when it is done, so it gets one of its
        // own and the caller's stays valid.
        context->AddRef();
        request.AssignSecurityContext(context);
    }
    return SendLogSync(request, "LOG::CLEAR-RES", error);
}

// The result is the server's own verdict, and its text is copied into error on success too. A
// failed SendSync and an answer that holds no ccResponse get fixed texts instead.
bool cLogClient::SendLogSync(fwk::cMsg& request, const std::string& replyName, std::string& error) {
    fwk::cMsg reply;
    if (!SendSync(request, reply, kSyncTimeoutMs, replyName)) {
        error = "request timeout";
        return false;
    }
    const auto* response = reply.GetObject<sysk::ccResponse>();
    if (response == nullptr) {
        error = "invalid response object";
        return false;
    }
    error = response->GetIndic();
    return response->GetSuccess();
}

// True means only that the request went out; the result arrives later under the same tid. A
// missing connection is told both by OnError and by false, a failed send by false alone.
bool cLogClient::QueryLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                          const std::string& domain, fwk::s_map_string_string* params) {
    if (!IsConnected()) {
        if (m_protocol != nullptr) {
            m_protocol->OnError(this, "not connected");
        }
        return false;
    }
    auto* query = new journalIO::ccLogQuery();
    query->SetDomain(domain);
    if (params != nullptr) {
        // The query releases its parameters when it is destroyed, so it needs a reference besides
        // the caller's.
        params->AddRef();
        query->AssignParams(params);
    }
    fwk::cMsg request("LOG::QUERY-REQ");
    request.SetTid(tid);
    request.AssignObject(query);
    if (context != nullptr) {
        context->AddRef();
        request.AssignSecurityContext(context);
    }
    return Send(request) > 0;
}

void cLogClient::OnQueryLogResponse(fwk::cMsg& msg) {
    const auto* result = msg.GetObject<journalIO::ccLogQueryResult>();
    if (result == nullptr || m_protocol == nullptr) {
        return;
    }
    // The tid is the one the query was sent with, which lets the protocol match answers to several
    // open queries.
    m_protocol->OnQueryLogResponse(this, msg.GetTid(), result->GetDomain(), result->GetSuccess(),
                                   result->GetError(), result->GetEntries());
}

} // namespace logClient
