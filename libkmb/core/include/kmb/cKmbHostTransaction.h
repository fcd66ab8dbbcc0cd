#pragma once

#include "fwk/s_uuid.h"
#include "kmb/cKmbObject.h"
#include "meterflow/cMeterflowTransaction.h"

#include <cstddef>
#include <deque>
#include <string>

namespace fwk {
class cChannel;
class s_list_iserialize;
class s_map_string_string;
} // namespace fwk
namespace secureIO {
class ccSecurityContext;
}

namespace kmb {

// The reason a node gives when it cannot take a request now: its queue is full. The
// HTTP side answers it 503, so the peer knows to try again.
constexpr const char* kBusyReason = "resource busy, try again later";

// The third base of a node that waits for the host: one request at a time is open
// under its tid, the node holds a reference on itself while it waits, and the
// answer, the time-out or the cancel closes it. Requests for the node's methods that
// arrive meanwhile wait in a bounded queue and run in arrival order once the node is
// free. The queue is shared between users: one user holds at most
// kMaxWaitingPerUser places, and when all kMaxWaiting are taken, a request of a user
// who holds at least two fewer than another takes that other user's latest place.
// Whatever finds no place, and a place taken, is answered kBusyReason. A waiting
// request whose requester cancels it or goes away leaves the queue unanswered and
// never runs. The class deriving from it must also be a cKmbObject (checked when a
// transaction opens).
class cKmbHostTransaction : public dataprocessor::cMeterflowTransaction {
public:
    // Requests a busy node keeps, in all and of one user: each waits at most for the
    // host transactions before it, so the bound also bounds the wait.
    static constexpr std::size_t kMaxWaiting = 16;
    static constexpr std::size_t kMaxWaitingPerUser = 8;

    ~cKmbHostTransaction() override;

    // The answer comes in one piece: nothing to continue.
    void TransactionContinue(const fwk::s_uuid& tid) override;
    // Closes the transaction with the failure "transaction timeout".
    void TransactionTimeout(const fwk::s_uuid& tid) override;
    // The requester went away: closes the transaction without an answer and gives
    // back the node's own reference.
    void TransactionCanceled(const fwk::s_uuid& tid) override;

    // Whether a method request must wait: a transaction is open or others wait.
    bool IsBusy() const;
    // Keeps a method request until the node is free (taking references on what it
    // needs), or answers kBusyReason when it finds no place. Always Processed.
    ResourceProcessed Wait(const KmbMethodHandler& handler, const fwk::s_uuid& tid,
                           fwk::cChannel* channel, secureIO::ccSecurityContext* context,
                           unsigned int fragmentation, fwk::s_map_string_string* query,
                           fwk::s_list_iserialize* objects);
    std::size_t WaitingCount() const { return m_waiting.size(); }
    // Takes the waiting request `tid` of `channel` out of the queue without an answer;
    // false when none waits.
    bool Withdraw(const fwk::s_uuid& tid, const fwk::cChannel* channel);
    // Takes every waiting request that answers on `channel` (null: every one) out of
    // the queue without an answer.
    void WithdrawAll(const fwk::cChannel* channel);

protected:
    // Asks the host for the timeout of `timeoutKey`, opens the transaction `name` for
    // the request and takes the node's own reference. False, nothing taken or sent,
    // when the transaction cannot start (the node is not bound, or one is open).
    bool OpenHostTransaction(const std::string& timeoutKey, const std::string& name,
                             const fwk::s_uuid& tid, fwk::cChannel* channel);
    // Stops the transaction, answers on its channel under `tid` (taking over
    // `objects`), runs what waits and gives back the node's own reference; the node
    // may be gone afterwards.
    void CloseHostTransaction(const fwk::s_uuid& tid, bool success, const std::string& reason,
                              fwk::s_list_iserialize* objects);

private:
    struct Waiting {
        KmbMethodHandler handler;
        fwk::s_uuid tid;
        fwk::cChannel* channel;
        secureIO::ccSecurityContext* context;
        unsigned int fragmentation;
        fwk::s_map_string_string* query;
        fwk::s_list_iserialize* objects;
        std::string user;
    };
    using Queue = std::deque<Waiting>;

    static void Drop(Waiting& waiting);
    // Queues a request; the first one makes the processor reach the queue.
    void Enqueue(const Waiting& waiting);
    // Takes one request out of the queue; the processor forgets an emptied queue.
    Waiting Take(Queue::iterator at);
    // The place a request of `user` takes in a full queue: the latest request of the
    // user who holds the most, when that is at least two more than `user` holds;
    // end() when there is none.
    Queue::iterator PlaceFor(const std::string& user);
    // Takes one request out of the queue for good, unanswered.
    void Forget(Queue::iterator at);
    // Answers kBusyReason.
    void Refuse(const fwk::s_uuid& tid, fwk::cChannel* channel, const std::string& why);
    // Runs waiting requests until one opens a transaction or none is left.
    void RunWaiting();
    cKmbObject* Node();

    Queue m_waiting;
    // The processor that reaches the queue while it holds requests.
    cKmbProcessor* m_queueOwner = nullptr;
    bool m_runningWaiting = false;
};

} // namespace kmb
