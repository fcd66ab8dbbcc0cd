/*
 * Lets a node run one host transaction at a time and keeps requests that have to wait in a queue.
 * Wait stores a request with references of its own; when the running transaction is closed, times
 * out or is cancelled, RunWaiting takes entries from the front and calls their handlers until one
 * opens a new transaction. The processor is told when the queue gets its first entry and when it
 * loses its last, and an entry can also be displaced by another user's request or withdrawn.
 */
#include "kmb/cKmbHostTransaction.h"

#include "fwk/cChannel.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "kmb/cKmbProcessor.h"
#include "secureio/ccSecurityContext.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace kmb {

namespace {
template <typename T> T* Held(T* object) {
    if (object != nullptr) {
        object->AddRef();
    }
    return object;
}
template <typename T> void Give(T* object) {
    if (object != nullptr) {
        object->Release();
    }
}
} // namespace

// m_queueOwner is used because Node() does not work here: the rest of the object is already
// destroyed, so its dynamic_cast gives null. Requests still waiting get no answer.
cKmbHostTransaction::~cKmbHostTransaction() {
    for (Waiting& waiting : m_waiting) {
        Drop(waiting);
    }
    if (!m_waiting.empty() && m_queueOwner != nullptr) {
        m_queueOwner->RemoveQueue(this);
    }
}

cKmbObject* cKmbHostTransaction::Node() {
    return dynamic_cast<cKmbObject*>(this);
}

// Waiting requests count as busy even when no transaction runs, so that a newcomer does not
// overtake them.
bool cKmbHostTransaction::IsBusy() const {
    return TransactionIsActive() || !m_waiting.empty();
}

void cKmbHostTransaction::Drop(Waiting& waiting) {
    Give(waiting.channel);
    Give(waiting.context);
    Give(waiting.query);
    Give(waiting.objects);
}

// The processor is remembered with the first entry, so that Take and the destructor unregister
// from the same one.
void cKmbHostTransaction::Enqueue(const Waiting& waiting) {
    if (m_waiting.empty()) {
        m_queueOwner = Node()->GetKmbProcessor();
        if (m_queueOwner != nullptr) {
            m_queueOwner->AddQueue(this);
        }
    }
    m_waiting.push_back(waiting);
}

// The entry's references pass to the caller, who must call Drop when done with them.
cKmbHostTransaction::Waiting cKmbHostTransaction::Take(Queue::iterator at) {
    Waiting waiting = *at;
    m_waiting.erase(at);
    if (m_waiting.empty() && m_queueOwner != nullptr) {
        m_queueOwner->RemoveQueue(this);
        m_queueOwner = nullptr;
    }
    return waiting;
}

// Picks the entry that makes room for this user's request, or end() for none. With waiting users
// A, A, A, B, a newcomer of B holds 1 place and A holds 3, so A's latest entry is chosen. With A,
// A, B it is 2 against 1 and nothing is displaced.
cKmbHostTransaction::Queue::iterator cKmbHostTransaction::PlaceFor(const std::string& user) {
    std::map<std::string, std::size_t> held;
    for (const Waiting& waiting : m_waiting) {
        ++held[waiting.user];
    }
    // This also enters a newcomer with 0 places, so the map is not empty and fullest can be
    // dereferenced.
    const std::size_t own = held[user];
    const auto fullest =
        std::max_element(held.begin(), held.end(), [](const auto& one, const auto& other) {
            return one.second < other.second;
        });
    // One place more than the newcomer's would only swap who holds more.
    if (fullest->second < own + 2) {
        return m_waiting.end();
    }
    const std::string& owner = fullest->first;
    const auto latest = std::find_if(m_waiting.rbegin(), m_waiting.rend(),
                                     [&](const Waiting& waiting) { return waiting.user == owner; });
    // base() points one past the element the reverse search found. Taking the latest entry spares
    // those of the user that have waited longer.
    return std::prev(latest.base());
}

// The caller still has to drop the references it holds. The answer carries kBusyReason; the text
// in why goes to the trace alone.
void cKmbHostTransaction::Refuse(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                 const std::string& why) {
    cKmbObject* node = Node();
    FWK_TRACE("KMBOBJECT", "017", 0, "objectId=" + node->GetObjectId() + ": busy, " + why,
              tid.ToString(""));
    if (cKmbProcessor* processor = node->GetKmbProcessor()) {
        processor->SendProcessResponse(tid, channel, false, kBusyReason, nullptr, false);
    }
}

// Processed is returned for a refused request too, since Refuse has answered it already. The
// user's own limit is tested first, so a user at that limit cannot displace others. Requests
// without a context share the empty user name.
ResourceProcessed cKmbHostTransaction::Wait(const KmbMethodHandler& handler,
                                            const fwk::s_uuid& tid, fwk::cChannel* channel,
                                            secureIO::ccSecurityContext* context,
                                            unsigned int fragmentation,
                                            fwk::s_map_string_string* query,
                                            fwk::s_list_iserialize* objects) {
    const std::string user = context != nullptr ? context->GetUserName() : std::string();
    const auto ofUser = static_cast<std::size_t>(
        std::count_if(m_waiting.begin(), m_waiting.end(),
                      [&](const Waiting& waiting) { return waiting.user == user; }));
    if (ofUser >= kMaxWaitingPerUser) {
        Refuse(tid, channel, "request refused, its user's places are taken");
        return Processed;
    }
    if (m_waiting.size() >= kMaxWaiting) {
        const auto place = PlaceFor(user);
        if (place == m_waiting.end()) {
            Refuse(tid, channel, "request refused, every place taken");
            return Processed;
        }
        // Taken out of the queue, then answered, then dropped: the answer still needs the channel
        // reference.
        Waiting displaced = Take(place);
        Refuse(displaced.tid, displaced.channel, "waiting request gives its place to another user");
        Drop(displaced);
    }
    Enqueue(Waiting{handler, tid, Held(channel), Held(context), fragmentation, Held(query),
                    Held(objects), user});
    return Processed;
}

// Both tid and channel must match, so a request with the same tid on another channel stays. One
// already taken out to run is not found.
bool cKmbHostTransaction::Withdraw(const fwk::s_uuid& tid, const fwk::cChannel* channel) {
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& waiting) {
        return waiting.tid == tid && waiting.channel == channel;
    });
    if (it == m_waiting.end()) {
        return false;
    }
    Forget(it);
    return true;
}

void cKmbHostTransaction::WithdrawAll(const fwk::cChannel* channel) {
    const auto answersOn = [channel](const Waiting& waiting) {
        return channel == nullptr || waiting.channel == channel;
    };
    for (auto it = std::find_if(m_waiting.begin(), m_waiting.end(), answersOn);
         it != m_waiting.end(); it = std::find_if(m_waiting.begin(), m_waiting.end(), answersOn)) {
        Forget(it);
    }
}

void cKmbHostTransaction::Forget(Queue::iterator at) {
    Waiting withdrawn = Take(at);
    FWK_TRACE("KMBOBJECT", "018", 0,
              "objectId=" + Node()->GetObjectId() + ": waiting request withdrawn, unanswered",
              withdrawn.tid.ToString(""));
    Drop(withdrawn);
}

void cKmbHostTransaction::RunWaiting() {
    // A request run from here may close its transaction at once (an answer within the
    // host call); the outer loop goes on with the next one.
    if (m_runningWaiting) {
        return;
    }
    m_runningWaiting = true;
    cKmbObject* node = Node();
    // With three waiting, if the first finishes at once and the second opens a transaction, the
    // loop ends and the third stays until that transaction is over.
    while (!TransactionIsActive() && !m_waiting.empty()) {
        Waiting waiting = Take(m_waiting.begin());
        const ResourceProcessed result =
            waiting.handler(*node, waiting.tid, waiting.channel, waiting.context,
                            waiting.fragmentation, waiting.query, waiting.objects);
        if (result != Processed && result != ProcessedToo && node->GetKmbProcessor() != nullptr) {
            // Nothing else would answer it: the dispatch has long returned.
            node->GetKmbProcessor()->SendProcessResponse(waiting.tid, waiting.channel, false,
                                                         "object not found", nullptr, false);
        }
        Drop(waiting);
    }
    m_runningWaiting = false;
}

bool cKmbHostTransaction::OpenHostTransaction(const std::string& timeoutKey,
                                              const std::string& name, const fwk::s_uuid& tid,
                                              fwk::cChannel* channel) {
    cKmbObject* node = Node();
    cKmbProcessor* processor = node != nullptr ? node->GetKmbProcessor() : nullptr;
    if (processor == nullptr) {
        return false;
    }
    const unsigned timeoutMs = processor->GetProtocol()->GetTransactionTimeout(timeoutKey);
    if (!StartTransaction(processor, name, tid, timeoutMs, channel)) {
        FWK_TRACE("KMBOBJECT", "016", 1,
                  "objectId=" + node->GetObjectId() + ": transaction " + name + " not started", "");
        return false;
    }
    // The running transaction holds the node; CloseHostTransaction and TransactionCanceled give
    // this reference back.
    cKmbObject::AddRefNode(node);
    return true;
}

// StopTransaction has to precede RunWaiting, which runs nothing while a transaction is active. The
// objects pass to the processor or are released here. ReleaseNode comes last because it may
// destroy this object.
void cKmbHostTransaction::CloseHostTransaction(const fwk::s_uuid& tid, bool success,
                                               const std::string& reason,
                                               fwk::s_list_iserialize* objects) {
    cKmbObject* node = Node();
    StopTransaction();
    fwk::cChannel* channel = GetTransactionChannel();
    if (cKmbProcessor* processor = node->GetKmbProcessor()) {
        processor->SendProcessResponse(tid, channel, success, reason, objects, false);
    } else if (objects != nullptr) {
        objects->Release();
    }
    RunWaiting();
    cKmbObject::ReleaseNode(node);
}

void cKmbHostTransaction::TransactionContinue(const fwk::s_uuid& /*tid*/) {}

void cKmbHostTransaction::TransactionTimeout(const fwk::s_uuid& tid) {
    CloseHostTransaction(tid, false, "transaction timeout", nullptr);
}

// Unlike a timeout, a cancel sends no answer, but the queue still moves on.
void cKmbHostTransaction::TransactionCanceled(const fwk::s_uuid& /*tid*/) {
    StopTransaction();
    cKmbObject* node = Node();
    RunWaiting();
    cKmbObject::ReleaseNode(node);
}

} // namespace kmb
