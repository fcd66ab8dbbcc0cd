/*
 * Serves the log protocol for one client channel. InitWithMessage binds the object to the channel
 * its message came from, and ProcessMsg then lets only messages of that channel reach the
 * handlers, which unpack the request and call m_protocol. Set and clear requests are answered as
 * soon as the protocol returns; a query is answered when the protocol calls SendQueryResult with
 * the query's tid, and an audit record gets no answer.
 */
#include "journalio/cLogServer.h"

#include "journalio/ILogServerProtocol.h"
#include "journalio/ccAuditRecord.h"
#include "journalio/ccLog.h"
#include "journalio/ccLogQuery.h"
#include "journalio/ccLogQueryResult.h"

#include "fwk/cChannel.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/ccResponse.h"

namespace logServer {

cLogServer::cLogServer(fwk::cService* service) : cMessageSink(service, "log-server-protocol") {
    service->RegisterMessageSink(this);
}

cLogServer::~cLogServer() {
    GetService()->UnRegisterMessageSink(this);
}

void cLogServer::InitMessageMap() {
    AddEntry("LOG::CREATE-AUDIT-RECORD-REQ", &cLogServer::OnCreateAuditRecord, nullptr);
    AddEntry("LOG::SET-REQ", &cLogServer::OnSetLogSync, nullptr);
    AddEntry("LOG::CLEAR-REQ", &cLogServer::OnClearLogSync, nullptr);
    AddEntry("LOG::QUERY-REQ", &cLogServer::OnQueryLog, nullptr);
}

bool cLogServer::InitWithMessage(fwk::cMsg& msg) {
    // The channel must be set before the message is processed, since ProcessMsg turns messages
    // away while there is none. The binding stays, and true is returned, even if this message is
    // refused.
    m_channel.Set(msg.GetChannel());
    ProcessMsg(msg);
    return true;
}

bool cLogServer::ProcessMsg(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        FWK_TRACE("SYSK", "160", 1, "ILogServerProtocol not implemented", "");
        return false;
    }
    if (!AuthorizedChannel(msg, GetChannelType())) {
        return false;
    }
    // Several of these objects may be registered with one service; this comparison keeps each to
    // its own client.
    if (!m_channel || msg.GetChannel() != m_channel.Get()) {
        return false;
    }
    return ProcessMessageHandlers(msg);
}

void cLogServer::OnCreateAuditRecord(fwk::cMsg& msg) {
    auto* record = msg.GetObject<journalIO::ccAuditRecord>();
    if (record == nullptr || m_protocol == nullptr) {
        return;
    }
    m_protocol->OnCreateAuditRecord(this, msg.GetTid(), record);
}

void cLogServer::OnSetLogSync(fwk::cMsg& msg) {
    const auto* log = msg.GetObject<journalIO::ccLog>();
    // A request without a ccLog gets no answer, so a client that waits in SendLogSync runs into
    // its timeout.
    if (log == nullptr || m_protocol == nullptr) {
        return;
    }
    std::string error;
    const bool success =
        m_protocol->OnSetLogSync(this, log->GetDomain(), log->GetMaxCount(), error);
    Answer(msg, "LOG::SET-RES", success, error);
}

void cLogServer::OnClearLogSync(fwk::cMsg& msg) {
    const auto* log = msg.GetObject<journalIO::ccLog>();
    if (log == nullptr || m_protocol == nullptr) {
        return;
    }
    std::string error;
    // A client sends a security context only if it was given one, so the protocol has to expect a
    // request without it.
    const bool success = m_protocol->OnClearLogSync(
        this, msg.GetSecurityContext<secureIO::ccSecurityContext>(), log->GetDomain(), error);
    Answer(msg, "LOG::CLEAR-RES", success, error);
}

void cLogServer::OnQueryLog(fwk::cMsg& msg) {
    const auto* query = msg.GetObject<journalIO::ccLogQuery>();
    if (query == nullptr || m_protocol == nullptr) {
        return;
    }
    m_protocol->OnQueryLog(this, msg.GetTid(),
                           msg.GetSecurityContext<secureIO::ccSecurityContext>(),
                           query->GetDomain(), query->GetParams());
}

void cLogServer::Answer(const fwk::cMsg& request, const std::string& name, bool success,
                        const std::string& error) {
    if (!m_channel) {
        return;
    }
    fwk::cMsg answer(name);
    answer.SetTid(request.GetTid());
    answer.AssignObject(new sysk::ccResponse(success, 0, error));
    m_channel->Send(answer);
}

// Takes over the caller's reference to the entries, even if the channel is gone or the send fails:
// the result releases them in its destructor. The caller must not release them again; null stands
// for no entries.
bool cLogServer::SendQueryResult(const fwk::s_uuid& tid, const std::string& domain, bool success,
                                 const std::string& error, fwk::s_list_iserialize* entries) {
    auto* result = new journalIO::ccLogQueryResult();
    result->SetDomain(domain);
    result->SetSuccess(success);
    result->SetError(error);
    result->AssignEntries(entries);
    fwk::cMsg answer("LOG::QUERY-RES");
    answer.SetTid(tid);
    answer.AssignObject(result);
    return m_channel && m_channel->Send(answer) > 0;
}

} // namespace logServer
