#include "kmb/cKmbHostTransaction.h"

#include "fwk/cChannel.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "kmb/cKmbProcessor.h"
#include "secureio/ccSecurityContext.h"

#include <algorithm>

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

cKmbHostTransaction::~cKmbHostTransaction() {
    for (Waiting& waiting : m_waiting) {
        Drop(waiting);
    }
}

cKmbObject* cKmbHostTransaction::Node() {
    return dynamic_cast<cKmbObject*>(this);
}

bool cKmbHostTransaction::IsBusy() const {
    return TransactionIsActive() || !m_waiting.empty();
}

void cKmbHostTransaction::Drop(Waiting& waiting) {
    Give(waiting.channel);
    Give(waiting.context);
    Give(waiting.query);
    Give(waiting.objects);
}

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
    cKmbObject* node = Node();
    if (m_waiting.size() >= kMaxWaiting || ofUser >= kMaxWaitingPerUser) {
        FWK_TRACE("KMBOBJECT", "017", 0,
                  "objectId=" + node->GetObjectId() + ": busy, request refused", tid.ToString(""));
        if (cKmbProcessor* processor = node->GetKmbProcessor()) {
            processor->SendProcessResponse(tid, channel, false, kBusyReason, nullptr, false);
        }
        return Processed;
    }
    m_waiting.push_back(Waiting{handler, tid, Held(channel), Held(context), fragmentation,
                                Held(query), Held(objects), user});
    return Processed;
}

void cKmbHostTransaction::RunWaiting() {
    // A request run from here may close its transaction at once (an answer within the
    // host call); the outer loop goes on with the next one.
    if (m_runningWaiting) {
        return;
    }
    m_runningWaiting = true;
    cKmbObject* node = Node();
    while (!TransactionIsActive() && !m_waiting.empty()) {
        Waiting waiting = m_waiting.front();
        m_waiting.pop_front();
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
    cKmbObject::AddRefNode(node);
    return true;
}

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

void cKmbHostTransaction::TransactionCanceled(const fwk::s_uuid& /*tid*/) {
    StopTransaction();
    cKmbObject* node = Node();
    RunWaiting();
    cKmbObject::ReleaseNode(node);
}

} // namespace kmb
