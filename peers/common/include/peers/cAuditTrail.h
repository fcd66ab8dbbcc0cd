#pragma once

#include "journalio/ILogClientProtocol.h"

#include <memory>

namespace fwk {
class cService;
}

namespace logClient {
class cLogClient;
}

namespace peers {

// Hands a stand-in's failure traces (level 1: refusals among them) to the log service
// as audit records, so that what a service refuses is audited. Records made while the
// log service is not reached wait in the client's bounded queue.
class cAuditTrail : public logClient::ILogClientProtocol {
public:
    // Registers the log client of `service` as the process's audit client and starts it.
    explicit cAuditTrail(fwk::cService* service);
    ~cAuditTrail();
    cAuditTrail(const cAuditTrail&) = delete;
    cAuditTrail& operator=(const cAuditTrail&) = delete;

    void OnConnect(logClient::cLogClient* client) override;
    void OnClose(logClient::cLogClient* client) override;
    void OnError(logClient::cLogClient* client, const std::string& text) override;

private:
    std::unique_ptr<logClient::cLogClient> m_log;
};

} // namespace peers
