#pragma once

#include "cAuditStore.h"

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
// the audit store, clearing and reading only for a user the crypto service knows.
class cLogService : public fwk::cScmService, public logServer::ILogServerProtocol, public peers::cContextCheck {
public:
    explicit cLogService(cAuditStore& store);
    ~cLogService() override;

    void InitMessageMap() override;
    void OnRunLevel(int level, bool preStatus, const std::string& argument) override;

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

    cAuditStore& m_store;
    // The stub serving each log client's connection.
    peers::cStubTable<logServer::cLogServer> m_servers;
    // Expires at the end of the loop's turn that added records, to commit them.
    fwk::cTimer m_commitTimer{this, false};
};

} // namespace logd
