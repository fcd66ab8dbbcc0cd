#include "meterflow/cMeterflowTransaction.h"

#include "fwk/cChannel.h"
#include "fwk/cTimer.h"
#include "fwk/cTracepoint.h"
#include "meterflow/cMeterflow.h"

namespace dataprocessor {

namespace {
// The shortest period a host transaction waits, whatever its host asks for.
constexpr unsigned kMinTimeoutMs = 2000;
} // namespace

cMeterflowTransaction::~cMeterflowTransaction() {
    Unregister();
    delete m_timer;
    if (m_channel != nullptr) {
        m_channel->Release();
    }
}

void cMeterflowTransaction::Unregister() {
    if (m_timer != nullptr) {
        m_timer->Stop();
    }
    if (m_registered && m_processor != nullptr) {
        m_processor->RemoveTransaction(m_tid);
    }
    m_registered = false;
}

bool cMeterflowTransaction::StartTransaction(cMeterflow* processor, const std::string& name,
                                             const fwk::s_uuid& tid, unsigned timeoutMs,
                                             fwk::cChannel* channel) {
    if (TransactionIsActive()) {
        FWK_TRACE("DATAPROCESSOR", "020", 1,
                  "transaction " + m_name + " still open, refused " + name, tid.ToString(""));
        return false;
    }
    // An earlier id that is still registered (its node did not stop it after the
    // time-out) goes now, so nothing late can reach this object under it.
    Unregister();
    m_name = name;
    m_tid = tid;
    m_processor = processor;
    if (processor == nullptr) {
        return false;
    }
    // The channel is held, so an answer after the peer has gone fails to send
    // instead of reaching a freed connection.
    if (channel != nullptr) {
        channel->AddRef();
    }
    if (m_channel != nullptr) {
        m_channel->Release();
    }
    m_channel = channel;
    if (m_timer == nullptr) {
        m_timer = new fwk::cTimer(processor->GetService(), false, processor);
    }
    processor->AddTransaction(tid, this);
    m_registered = true;
    m_timer->SetTid(tid);
    m_timer->Start(timeoutMs < kMinTimeoutMs ? kMinTimeoutMs : timeoutMs,
                   "SMGWDATA::TRANSACTION-TIMEOUT");
    return true;
}

void cMeterflowTransaction::StopTransaction() {
    Unregister();
}

void cMeterflowTransaction::CancelTransaction() {
    Unregister();
    if (m_channel != nullptr) {
        m_channel->Release();
        m_channel = nullptr;
    }
    TransactionCanceled(m_tid);
}

bool cMeterflowTransaction::TransactionIsActive() const {
    return m_timer != nullptr && m_timer->IsRunning();
}

} // namespace dataprocessor
