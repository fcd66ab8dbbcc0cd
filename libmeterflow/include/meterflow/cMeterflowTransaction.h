#pragma once

#include "fwk/s_uuid.h"

#include <string>

namespace fwk {
class cChannel;
class cTimer;
} // namespace fwk

namespace dataprocessor {

class cMeterflow;

// One outstanding host transaction of a resource node: a name, the id of the
// request that waits, the channel the answer goes to and a one-shot timer whose
// expiry ("SMGWDATA::TRANSACTION-TIMEOUT") reaches the processor. A transaction
// serves one request at a time: it is registered with the processor from
// StartTransaction until exactly one of StopTransaction, CancelTransaction or its
// time-out, and only while registered does anything reach it.
class cMeterflowTransaction {
public:
    cMeterflowTransaction() = default;
    virtual ~cMeterflowTransaction();
    cMeterflowTransaction(const cMeterflowTransaction&) = delete;
    cMeterflowTransaction& operator=(const cMeterflowTransaction&) = delete;

    // Registers the transaction under `tid` and starts its timer for `timeoutMs`,
    // raised to 2000 ms when below. False, nothing registered, when the processor is
    // null, no timer can be made, or the transaction is still active: a node answers
    // one request at a time, so a second one is refused rather than orphaning the
    // first.
    bool StartTransaction(cMeterflow* processor, const std::string& name, const fwk::s_uuid& tid,
                          unsigned timeoutMs, fwk::cChannel* channel);
    // The answer arrived: unregisters; name, id and channel stay readable.
    void StopTransaction();
    // Unregisters, forgets the channel and calls TransactionCanceled.
    void CancelTransaction();
    // True while registered with its timer running.
    bool TransactionIsActive() const;

    fwk::cChannel* GetTransactionChannel() const { return m_channel; }
    const std::string& GetTransactionName() const { return m_name; }
    const fwk::s_uuid& GetTransactionId() const { return m_tid; }

    // The peer asks for the next fragment.
    virtual void TransactionContinue(const fwk::s_uuid& tid) = 0;
    // The timer fired while the transaction was registered; the node stops the
    // transaction and answers.
    virtual void TransactionTimeout(const fwk::s_uuid& tid) = 0;
    // After CancelTransaction; the channel is already forgotten.
    virtual void TransactionCanceled(const fwk::s_uuid& tid) = 0;

private:
    void Unregister();

    cMeterflow* m_processor = nullptr;
    fwk::cTimer* m_timer = nullptr;
    fwk::s_uuid m_tid;
    fwk::cChannel* m_channel = nullptr;
    std::string m_name;
    bool m_registered = false;
};

} // namespace dataprocessor
