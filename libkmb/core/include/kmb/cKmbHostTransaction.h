#pragma once

#include "fwk/s_uuid.h"
#include "meterflow/cMeterflowTransaction.h"

#include <string>

namespace fwk {
class cChannel;
class s_list_iserialize;
} // namespace fwk

namespace kmb {

class cKmbObject;

// The third base of a node that waits for the host: one request at a time is open
// under its tid, the node holds a reference on itself while it waits, and the
// answer, the time-out or the cancel closes it. The class deriving from it must
// also be a cKmbObject (checked when a transaction opens).
class cKmbHostTransaction : public dataprocessor::cMeterflowTransaction {
public:
    // The answer comes in one piece: nothing to continue.
    void TransactionContinue(const fwk::s_uuid& tid) override;
    // Closes the transaction with the failure "transaction timeout".
    void TransactionTimeout(const fwk::s_uuid& tid) override;
    // The requester went away: closes the transaction without an answer and gives
    // back the node's own reference.
    void TransactionCanceled(const fwk::s_uuid& tid) override;

protected:
    // Asks the host for the timeout of `timeoutKey`, opens the transaction `name` for
    // the request and takes the node's own reference. False, nothing taken or sent,
    // when the transaction cannot start (among others: one is open already).
    bool OpenHostTransaction(const std::string& timeoutKey, const std::string& name,
                             const fwk::s_uuid& tid, fwk::cChannel* channel);
    // Stops the transaction, answers on its channel under `tid` (taking over
    // `objects`) and gives back the node's own reference; the node may be gone
    // afterwards.
    void CloseHostTransaction(const fwk::s_uuid& tid, bool success, const std::string& reason,
                              fwk::s_list_iserialize* objects);

private:
    cKmbObject* Node();
};

} // namespace kmb
