#include "cFlowhostService.h"

#include "journalio/AuditApi.h"
#include "syskit/sysk.h"

namespace flowhost {

namespace {
// The period of every host transaction; the relay manager answers within its cycle.
constexpr unsigned kTransactionTimeoutMs = 5000;
} // namespace

cFlowhostService::cFlowhostService()
    : m_crypt(this, cryptClient::kResourceClient), m_switch(this), m_access(this), m_han(this), m_log(this), m_link(this),
      m_update(this), m_scm(this) {
    m_switch.SetProtocol(this);
    m_access.SetProtocol(this);
    m_log.SetProtocol(this);
    // Its errors reach the audit, as every process's do: a guessed switch-table
    // password among them.
    logClient::RegisterLogClient(&m_log);
    m_link.SetProtocol(this);
    m_update.SetProtocol(this);
    m_scm.SetProtocol(this);
}

cFlowhostService::~cFlowhostService() {
    if (m_processor != nullptr) {
        m_processor->Stop(false);
        m_processor->Release();
    }
}

void cFlowhostService::InitMessageMap() {
    AddEntry("_DEFAULT_", &cFlowhostService::OnMsgIgnore, nullptr);
}

std::string cFlowhostService::GetDeviceId() {
    return sysk::GetDeviceId();
}

unsigned cFlowhostService::GetTransactionTimeout(const std::string& /*key*/) {
    return kTransactionTimeoutMs;
}

void cFlowhostService::GetTimeConfig(fwk::sCalendar& /*calendar*/) {}

} // namespace flowhost
