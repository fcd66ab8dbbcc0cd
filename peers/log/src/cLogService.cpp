#include "cLogService.h"

#include "fwk/cHelper.h"
#include "fwk/cTime.h"
#include "fwk/cTracepoint.h"
#include "journalio/AuditVocabulary.h"
#include "journalio/cLogServer.h"
#include "journalio/ccAuditRecord.h"

namespace logd {

namespace {
// How soon records that wait are tried again while the store cannot write.
constexpr unsigned kRetryMs = 1000;
} // namespace

cLogService::cLogService(cAuditStore& store, cStopMark& mark) : m_store(store), m_mark(mark) {
    StartContextCheck(this);
}

cLogService::~cLogService() = default;

void cLogService::InitMessageMap() {
    AddEntry("SOCKET::CONNECT", &cLogService::OnChannelConnect, nullptr);
    AddEntry("SOCKET::CLOSE", &cLogService::OnChannelClose, nullptr);
    AddEntry("LOGD::COMMIT-DUE", &cLogService::OnCommitDue, nullptr);
    AddEntry("_DEFAULT_", &cLogService::OnMsgIgnore, nullptr);
}

void cLogService::OnRunLevel(int level, bool /*preStatus*/, const std::string& /*argument*/) {
    ConfirmRunLevel(level);
}

void cLogService::OnSystemInfoRequest(const fwk::s_uuid& tid, const std::string& kind,
                                      fwk::s_map_string_string& info) {
    info.SetAt(std::string("unstored"), std::to_string(m_store.Unstored()));
    cScmService::OnSystemInfoRequest(tid, kind, info);
}

void cLogService::RecordPossibleLoss(const cStopMark::Left& left) {
    const long long lost = left.Lost(m_store.LastStored());
    const std::string known =
        lost < 0 ? "an unknown number of records" : "at least " + std::to_string(lost) + " records";
    FWK_TRACE("LOGD", "030", 1, "the last run did not stop cleanly", known + " not stored");
    Add(journalIO::ccAuditRecord(
        journalIO::kLogClassSystem, journalIO::kLevelError, journalIO::kEventLogInform,
        fwk::GetProcessName(), "", fwk::cData(), fwk::cTime::Now(true),
        "audit records may have been lost: the log service ended without a clean stop, holding " +
            known + " not yet stored"));
}

void cLogService::OnChannelConnect(fwk::cMsg& msg) {
    m_servers.Open(this, this, logServer::cLogServer::GetChannelType(), msg);
}

void cLogService::OnChannelClose(fwk::cMsg& msg) {
    m_servers.Retire(msg.GetChannel());
}

bool cLogService::OnSetLogSync(logServer::cLogServer* /*server*/, const std::string& domain,
                               unsigned int maxCount, std::string& error) {
    // A maximum of 0 would empty the log: that is what a clear is for, and a clear
    // asks who wants it.
    if (maxCount == 0) {
        error = "max count invalid";
        return false;
    }
    // The records added before go first, counted while they are written.
    Commit();
    return m_store.SetMaxCount(domain, maxCount, error);
}

bool cLogService::OnClearLogSync(logServer::cLogServer* /*server*/,
                                 secureIO::ccSecurityContext* context, const std::string& domain,
                                 std::string& error) {
    if (!CheckContext(context, error)) {
        FWK_TRACE("LOGD", "010", 1, "clear refused: " + error, domain);
        return false;
    }
    Commit();
    return m_store.Clear(domain, error);
}

void cLogService::OnQueryLog(logServer::cLogServer* server, const fwk::s_uuid& tid,
                             secureIO::ccSecurityContext* context, const std::string& domain,
                             fwk::s_map_string_string* /*params*/) {
    std::string error;
    if (!CheckContext(context, error)) {
        FWK_TRACE("LOGD", "011", 1, "query refused: " + error, domain);
        server->SendQueryResult(tid, domain, false, error, nullptr);
        return;
    }
    Commit();
    fwk::s_list_iserialize* entries = m_store.Query(domain, error);
    server->SendQueryResult(tid, domain, entries != nullptr, error, entries);
}

void cLogService::OnCreateAuditRecord(logServer::cLogServer* /*server*/, const fwk::s_uuid& /*tid*/,
                                      journalIO::ccAuditRecord* record) {
    Add(*record);
}

void cLogService::Add(const journalIO::ccAuditRecord& record) {
    std::string error;
    m_store.Add(record, error);
    // While records wait for a store that cannot write, the mark follows each one; else
    // the batch is committed at the end of this turn, which counts it first.
    if (m_store.HasWaiting()) {
        m_mark.Hold(m_store.Unstored(), m_store.LastStored());
    }
    if (!m_commitTimer.IsRunning()) {
        // Due at once: it expires after the messages of this turn are handled.
        m_commitTimer.Start(0, "LOGD::COMMIT-DUE");
    }
}

bool cLogService::Commit() {
    // Counted before the write: a write that is slow (a busy disk) holds them for a
    // while, and a kill meanwhile loses them. The newest stored id beside the number
    // lets the next start tell those a commit stored after all.
    m_mark.Hold(m_store.Unstored(), m_store.LastStored());
    const bool committed = m_store.Commit();
    m_mark.Hold(m_store.Unstored(), m_store.LastStored());
    return committed;
}

void cLogService::OnCommitDue(fwk::cMsg& /*msg*/) {
    // Records that could not be written are tried again, also when no new one comes.
    const bool committed = Commit();
    if (!committed && !m_commitTimer.IsRunning()) {
        m_commitTimer.Start(kRetryMs, "LOGD::COMMIT-DUE");
    }
}

} // namespace logd
