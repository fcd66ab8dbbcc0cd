#include "kmb/cKmbHostTransaction.h"

#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "kmb/cKmbObject.h"
#include "kmb/cKmbProcessor.h"

namespace kmb {

cKmbObject* cKmbHostTransaction::Node() {
    return dynamic_cast<cKmbObject*>(this);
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
    cKmbObject::ReleaseNode(node);
}

void cKmbHostTransaction::TransactionContinue(const fwk::s_uuid& /*tid*/) {}

void cKmbHostTransaction::TransactionTimeout(const fwk::s_uuid& tid) {
    CloseHostTransaction(tid, false, "transaction timeout", nullptr);
}

void cKmbHostTransaction::TransactionCanceled(const fwk::s_uuid& /*tid*/) {
    StopTransaction();
    cKmbObject::ReleaseNode(Node());
}

} // namespace kmb
