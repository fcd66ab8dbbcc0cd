/*
 * Tracks connected resource clients by channel and open transactions by id, and routes socket
 * events and timer messages between them. A connect adds a client record; a close drops it and
 * cancels the transactions answering on that channel. A timer message is matched by its id and
 * passed to the transaction, which deals with the expiry itself. The client records are owned here
 * and released, whereas the transactions are borrowed pointers that must be removed before they
 * die.
 */
#include "meterflow/cMeterflow.h"

#include "fwk/cChannel.h"
#include "fwk/cMsg.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"

#include <vector>

namespace dataprocessor {

namespace {
// The client name of the resource bus client: only its peers are kept as clients.
const char* const kClientType = "kmbClient";

// A message without a channel, or a peer that announced no type, does not count as a client.
bool IsResourceClient(const fwk::cMsg& msg) {
    const fwk::cChannel* channel = msg.GetChannel();
    if (channel == nullptr) {
        return false;
    }
    auto type = channel->PeerInfo().find("type");
    return type != channel->PeerInfo().end() && type->second == kClientType;
}
} // namespace

bool IMeterflowProtocol::WillSendMessageToClient(fwk::cMsg& /*message*/) {
    return true;
}

cMeterflow::cMeterflow(fwk::cService* service, const std::string& sinkName)
    : cMessageSink(service, sinkName), m_protocol(dynamic_cast<IMeterflowProtocol*>(service)) {
    // The cast also yields null for a null service, so this check has to come before service is
    // used below.
    if (m_protocol == nullptr) {
        fwk::FatalErrorDo("IMeterflowProtocol not implemented", "dataprocessor", __LINE__);
    }
    service->RegisterMessageSink(this);
    m_changeNotifies = true;
}

cMeterflow::~cMeterflow() {
    GetService()->UnRegisterMessageSink(this);
    // The records carry nothing, but they are objects of the collector: leaving
    // them would leak one per client still connected.
    for (auto& entry : m_connections) {
        if (entry.second != nullptr) {
            entry.second->Release();
        }
    }
}

void cMeterflow::InitMessageMap() {
    // This entry is what lets ProcessMessageHandlers deliver a timer's expiry to
    // OnTransactionTimeout.
    AddEntry("SMGWDATA::TRANSACTION-TIMEOUT", &cMeterflow::OnTransactionTimeout, nullptr);
}

bool cMeterflow::ProcessMsg(fwk::cMsg& msg) {
    if (msg == "SOCKET::CONNECT" && IsResourceClient(msg)) {
        cMeterflowConnection* earlier = nullptr;
        // A second connect on the same channel would overwrite the stored pointer, so the earlier
        // record is released first.
        if (m_connections.TryGetValue(msg.GetChannel(), earlier) && earlier != nullptr) {
            earlier->Release();
        }
        m_connections.SetAt(msg.GetChannel(), new cMeterflowConnection);
        FWK_TRACE("DATAPROCESSOR", "010", 0, "client connected", "");
        return true;
    }
    if (msg == "SOCKET::CLOSE" && IsResourceClient(msg)) {
        cMeterflowConnection* record = nullptr;
        if (m_connections.TryGetValue(msg.GetChannel(), record) && record != nullptr) {
            record->Release();
        }
        m_connections.RemoveAt(msg.GetChannel());
        // IsResourceClient has already ruled out a null channel, which CloseTransaction would take
        // as a request to cancel the transactions of all clients.
        CloseTransaction(msg.GetChannel());
        return true;
    }
    return ProcessMessageHandlers(msg);
}

void cMeterflow::OnTransactionTimeout(fwk::cMsg& msg) {
    if (msg.GetChannel() != nullptr) {
        FWK_TRACE("DATAPROCESSOR", "013", 1, "transaction timeout from a peer ignored",
                  msg.GetTid().ToString(""));
        return;
    }
    cMeterflowTransaction* transaction = nullptr;
    // An expiry handled after its transaction was removed finds no entry and has no effect.
    if (m_transactions.TryGetValue(msg.GetTid(), transaction) && transaction != nullptr) {
        transaction->TransactionTimeout(msg.GetTid());
    }
}

void cMeterflow::DisableConnections() {
    FWK_TRACE("DATAPROCESSOR", "012", 0, "disable client connections", "");
    for (auto& entry : m_connections) {
        // A null key must not reach CloseTransaction, where it would match every transaction.
        if (entry.first != nullptr) {
            CloseTransaction(entry.first);
        }
        if (entry.second != nullptr) {
            entry.second->Release();
        }
    }
    m_connections.Clear();
}

bool cMeterflow::AddTransaction(const fwk::s_uuid& tid, cMeterflowTransaction* transaction) {
    if (transaction == nullptr) {
        return false;
    }
    // The map does not take ownership, and a transaction replaced under the same id can no longer
    // be reached by a time-out or a close.
    m_transactions.SetAt(tid, transaction);
    return true;
}

void cMeterflow::RemoveTransaction(const fwk::s_uuid& tid) {
    m_transactions.RemoveAt(tid);
}

void cMeterflow::CloseTransaction(fwk::cChannel* channel) {
    // Cancelling removes entries from the map: collect first.
    std::vector<cMeterflowTransaction*> closing;
    for (auto& entry : m_transactions) {
        if (entry.second != nullptr &&
            (channel == nullptr || entry.second->GetTransactionChannel() == channel)) {
            closing.push_back(entry.second);
        }
    }
    // With transactions on channels A, B and A, closing A collects two and leaves B's entry. The
    // collected objects must stay alive until the loop ends.
    for (cMeterflowTransaction* transaction : closing) {
        transaction->CancelTransaction();
    }
}

} // namespace dataprocessor
