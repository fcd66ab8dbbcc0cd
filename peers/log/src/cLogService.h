#pragma once

#include "cAuditStore.h"
#include "cStopMark.h"

#include "fwk/cScmService.h"
#include "fwk/cTimer.h"
#include "journalio/ILogServerProtocol.h"
#include "journalio/cLogServer.h"
#include "peers/cContextCheck.h"
#include "peers/cStubTable.h"

namespace fwk {
class cChannel;
}

namespace logd {

// The log service stand-in: one log server stub per client connection, the records in
// the audit store, clearing and reading only for a user the crypto service knows. The
// stop mark holds the number of records accepted and not yet stored whenever some wait.
class cLogService : public fwk::cScmService, public logServer::ILogServerProtocol, public peers::cContextCheck {
public:
    cLogService(cAuditStore& store, cStopMark& mark);
    ~cLogService() override;

    void InitMessageMap() override;
    void OnRunLevel(int level, bool preStatus, const std::string& argument) override;
    // Adds "unstored", the number of records accepted and not yet stored.
    void OnSystemInfoRequest(const fwk::s_uuid& tid, const std::string& kind,
                             fwk::s_map_string_string& info) override;

    // The audit record that the last run ended without a clean stop and that records
    // it had accepted may be lost: at least those its mark `left` names that the store
    // does not hold. Records its clients had sent that it had not read yet (a slow
    // write holds the loop while they wait in the connection) are not counted.
    void RecordPossibleLoss(const cStopMark::Left& left);
    // Commits the records added, with the mark holding their number while it writes.
    bool Commit();

    bool OnSetLogSync(logServer::cLogServer* server, const std::string& domain,
                      unsigned int maxCount, std::string& error) override;
    bool OnClearLogSync(logServer::cLogServer* server, secureIO::ccSecurityContext* context,
                        const std::string& domain, std::string& error) override;
    void OnQueryLog(logServer::cLogServer* server, const fwk::s_uuid& tid,
                    secureIO::ccSecurityContext* context, const std::string& domain,
                    fwk::s_map_string_string* params) override;
    void OnCreateAuditRecord(logServer::cLogServer* server, const fwk::s_uuid& tid,
                             journalIO::ccAuditRecord* record) override;

private:
    void OnChannelConnect(fwk::cMsg& msg);
    void OnChannelClose(fwk::cMsg& msg);
    void OnCommitDue(fwk::cMsg& msg);
    // Adds the record and has the batch committed at the end of the turn.
    void Add(const journalIO::ccAuditRecord& record);

    cAuditStore& m_store;
    cStopMark& m_mark;
    // The stub serving each log client's connection.
    peers::cStubTable<logServer::cLogServer> m_servers;
    // Expires at the end of the loop's turn that added records, to commit them.
    fwk::cTimer m_commitTimer{this, false};
};

} // namespace logd
