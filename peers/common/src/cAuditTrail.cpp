#include "peers/cAuditTrail.h"

#include "journalio/AuditApi.h"
#include "journalio/cLogClient.h"

namespace peers {

cAuditTrail::cAuditTrail(fwk::cService* service)
    : m_log(std::make_unique<logClient::cLogClient>(service)) {
    m_log->SetProtocol(this);
    logClient::RegisterLogClient(m_log.get());
    m_log->Start();
}

// The client's end clears its registration as the audit client.
cAuditTrail::~cAuditTrail() = default;

void cAuditTrail::OnConnect(logClient::cLogClient* /*client*/) {}
void cAuditTrail::OnClose(logClient::cLogClient* /*client*/) {}
void cAuditTrail::OnError(logClient::cLogClient* /*client*/, const std::string& /*text*/) {}

} // namespace peers
