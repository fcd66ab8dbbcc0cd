/*
 * Takes resource requests from messages, has the host check them, sends them through the node tree
 * and returns the responses. The tree also serves internal requests: these have no channel, and
 * their response is kept in m_internalResponses under the transaction id until it is collected.
 * The Request methods use this way to read stored profiles and pass them to the host. Start builds
 * the tree and opens the database; Stop closes the transactions before it takes both away. Answers
 * of the host are matched by transaction id to the node that waits for them.
 */
#include "kmb/cKmbProcessor.h"
#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbRights.h"

#include "accessio/RoleAddChangeRequest.h"
#include "accessio/UserAddChangeRequest.h"
#include "fwk/cChannel.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cMsg.h"
#include "fwk/cService.h"
#include "fwk/cTraceSubject.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "journalio/AuditRoles.h"
#include "kmb/ccKmbCls.h"
#include "kmb/ccKmbHan.h"
#include "kmb/ccKmbInputs.h"
#include "kmb/ccKmbLog.h"
#include "kmb/ccKmbNetwork.h"
#include "kmb/ccKmbNode.h"
#include "kmb/ccKmbPux.h"
#include "kmb/ccKmbPuxUser.h"
#include "kmb/ccKmbReflectionEntry.h"
#include "kmb/ccKmbRelayProfile.h"
#include "kmb/ccKmbRelays.h"
#include "kmb/ccKmbRelaysSwt.h"
#include "kmb/ccKmbRelaysSwtProfile.h"
#include "kmb/ccKmbSm.h"
#include "kmb/ccKmbSystem.h"
#include "kmb/ccKmbUser.h"
#include "secureio/IVerifyContextProtocol.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/sysk.h"

#include <algorithm>
#include <vector>

namespace kmb {

namespace {
const char* const kRequest = "KMB::PROCESS-RESOURCE-REQ";

// Hands every stored profile of class T of a folder to `use`, in listing order;
// objects of other classes are passed over. False with the folder's reason.
template <typename T, typename Use>
bool ForStored(cKmbProcessor& processor, const std::string& folderPath, std::string& error,
               Use use) {
    fwk::s_list_iserialize* stored = processor.GetKmbObjects(folderPath, nullptr, error);
    // Null means that the folder could not be read, and `error` already holds the reason.
    if (stored == nullptr) {
        return false;
    }
    for (fwk::ISerialize* object : *stored) {
        if (auto* profile = dynamic_cast<T*>(object)) {
            use(*profile);
        }
    }
    // Releases the list and with it the profiles, so `use` must not keep a reference to one beyond
    // its call.
    stored->Release();
    return error.empty();
}

// Hands every stored profile of class T to the access service through `send`,
// whatever it answered for the one before; the first refusal is the result.
template <typename T, typename Send>
bool ForAccessService(cKmbProcessor& processor, const std::string& folderPath, std::string& error,
                      Send send) {
    std::string refusal;
    // The return value can be ignored, because `error` carries the same outcome.
    ForStored<T>(processor, folderPath, error, [&](T& profile) {
        std::string reason;
        // A later refusal does not replace the first one, and a refusal without a reason gets a
        // general text, since an empty one would pass for success.
        if (!send(profile, reason) && refusal.empty()) {
            refusal = reason.empty() ? "refused by the access service" : reason;
        }
    });
    // A failure to read the folder takes precedence over a refusal.
    if (error.empty()) {
        error = refusal;
    }
    return error.empty();
}
} // namespace

cKmbProcessor::cKmbProcessor(fwk::cService* service)
    : cMeterflow(service, "kmb-processor"),
      cSqlStorage(sysk::GetSystemDir(1) + "/kmb.sqldb", sysk::GetSystemDir(5)) {}

cKmbProcessor::~cKmbProcessor() {
    // No queue may reach back to a processor that is gone.
    WithdrawWaiting(nullptr);
    for (auto& entry : m_internalResponses) {
        // A null entry stands for an internal request that has no response yet.
        if (entry.second != nullptr) {
            entry.second->Release();
        }
    }
    m_internalResponses.Clear();
}

void cKmbProcessor::InitMessageMap() {
    cMeterflow::InitMessageMap();
    AddEntry(kRequest, &cKmbProcessor::OnProcessResource, nullptr);
    AddEntry("KMB::PROCESS-RESOURCE-NEXT", &cKmbProcessor::OnProcessResourceNext, nullptr);
    AddEntry("KMB::PROCESS-RESOURCE-CANCEL", &cKmbProcessor::OnProcessResourceCancel, nullptr);
    AddEntry("KMB::PROCESS-REMOTERESOURCE-RES", &cKmbProcessor::OnProcessRemoteRecourceResponse,
             nullptr);
}

// Needs the database key first, then the tree, then the database. An existing database is used as
// it is; a new one is filled from the defaults file, if one is named, and committed.
bool cKmbProcessor::Start(const std::string& defaultsFile, std::string& error) {
    error.clear();
    FWK_TRACE("KMB", "200", 0, "start", "");
    fwk::cData key;
    if (!GetProtocol()->GetDatabaseKey(this, key, error)) {
        return false;
    }
    // SqlStart receives the key as text: lower-case hex digits in one run without separators.
    key.SetHexLowerCase(true);
    key.SetSeparator("");
    // The tree is still there if an earlier Start failed after building it; Stop resets the
    // pointer.
    if (m_root == nullptr) {
        m_root = BuildTree();
    }
    bool created = false;
    if (!SqlStart(key.ToString(), error, created)) {
        return false;
    }
    if (!created) {
        return true;
    }
    // A new database: its schema and factory data wait in the open transaction for
    // the defaults, then everything is committed at once.
    if (!defaultsFile.empty()) {
        if (CreateDefaults(defaultsFile, error)) {
            FWK_TRACE("KMB", "200", 2, "create default KMB database from '" + defaultsFile + "'",
                      "");
        } else {
            FWK_TRACE("KMB", "200", 1,
                      "create default KMB database from '" + defaultsFile +
                          "' failed, error=" + error,
                      "");
        }
    }
    // Failed defaults leave `error` set and so skip the commit. Without a defaults file the schema
    // and factory data are still committed here.
    if (error.empty() && !SqlTransactionEnd()) {
        error = SqlLastError();
    }
    // The new file is removed after a failure, so that the next Start creates the database again
    // instead of finding one without its defaults and returning early.
    if (!error.empty()) {
        SqlStop();
        DeleteDatabaseFile();
        return false;
    }
    return true;
}

void cKmbProcessor::Stop(bool factoryDefault) {
    FWK_TRACE("KMB", "201", 0,
              std::string("Stopped ") + (factoryDefault ? "with factorydefault" : ""), "");
    // Closed first, while the nodes that run the transactions and the database still exist.
    CloseTransaction(nullptr);
    if (m_root != nullptr) {
        m_root->Release();
        m_root = nullptr;
    }
    // The database has to be closed before its files can be deleted.
    SqlStop();
    if (factoryDefault) {
        DeleteDatabaseFile();
    }
}

void cKmbProcessor::DeleteDatabaseFile() {
    // The journal files go with the file: a left-over write-ahead log would be
    // replayed into the next database of that name.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = GetFileName() + suffix;
        if (fwk::cFile::Exists(file)) {
            fwk::cFile::Delete(file);
        }
    }
}

// The caller receives the reference to the root, and each parent takes over those of its children.
// The nesting has to match the paths used further down, for instance "/pux/kmb/cls/relays/swt/"
// for the node placed under relays.
ccKmbNode* cKmbProcessor::BuildTree() {
    // Every node is bound before its parent takes it.
    auto bound = [this](auto* node) {
        node->InitWithKmbProcessor(this);
        return node;
    };
    auto* cls = bound(new ccKmbCls);
    cls->AddChild(bound(new ccKmbInputs));
    cls->AddChild(bound(new ccKmbPuxRole));
    cls->AddChild(bound(new ccKmbPuxUser));
    auto* relays = bound(new ccKmbRelays);
    relays->AddChild(bound(new ccKmbRelaysSwt));
    cls->AddChild(relays);
    auto* kmb = bound(new ccKmbKmb);
    kmb->AddChild(bound(new ccKmbHan));
    kmb->AddChild(cls);
    kmb->AddChild(bound(new ccKmbNetwork));
    kmb->AddChild(bound(new ccKmbSystem));
    kmb->AddChild(bound(new ccKmbUser));
    kmb->AddChild(bound(new ccKmbLog));
    kmb->AddChild(bound(new ccKmbSm));
    auto* pux = bound(new ccKmbPux);
    pux->AddChild(kmb);
    auto* root = bound(new ccKmbNode("", "root element"));
    root->AddChild(pux);
    return root;
}

// Builds the text that the host's check reads. Example: a POST to /pux/kmb/sm with method m gives
// "KMB::PROCESS-RESOURCE-REQ@POST@/pux/kmb/sm?method=m". Other query parameters do not appear, so
// the check cannot depend on them.
std::string cKmbProcessor::CheckText(const std::string& msgName, const ccProcessRequest& request) {
    std::string text = msgName + "@" + request.GetVerb() + "@" + request.GetResource();
    fwk::s_string method;
    if (request.GetQueryParams() != nullptr &&
        request.GetQueryParams()->TryGetValue(fwk::s_string("method"), method)) {
        text += "?method=" + method.str();
    }
    return text;
}

// Goes from the form of the request over the host's check to the tree, and each refusal on the way
// sends its own response and returns. A node can therefore rely on the context having been
// verified when a request arrives this way.
void cKmbProcessor::OnProcessResource(fwk::cMsg& msg) {
    fwk::s_uuid tid = msg.GetTid();
    auto* request = msg.GetObject<ccProcessRequest>();
    if (request == nullptr) {
        SendProcessResponse(tid, msg.GetChannel(), false, "syntax error in request", nullptr,
                            false);
        return;
    }
    // The host's check reads verb, resource and method back from one text: only a verb
    // the resources serve and a path without a query keep that text unambiguous.
    if (!cKmbRights::IsServedVerb(request->GetVerb())) {
        SendProcessResponse(tid, msg.GetChannel(), false, "verb not supported", nullptr, false);
        return;
    }
    if (request->GetResource().find('?') != std::string::npos) {
        SendProcessResponse(tid, msg.GetChannel(), false, "syntax error in request", nullptr,
                            false);
        return;
    }
    auto* context = msg.GetSecurityContext<secureIO::ccSecurityContext>();
    // What the check and the tree refuse or fail now is the requester's doing: traces
    // name the HAN user and address, so the audit trail counts it per user.
    fwk::cTraceSubject subject(fwk::cTraceSubject::Peer(
        context != nullptr ? context->GetUserName() : std::string(), request->GetSource()));
    // The check is implemented by the service that owns the processor. If the service does not
    // offer it, the request is refused rather than passed on unchecked.
    auto* checker = dynamic_cast<secureIO::IVerifyContextProtocol*>(GetService());
    std::string reason;
    if (checker == nullptr) {
        SendProcessResponse(tid, msg.GetChannel(), false, "IVerifyContextProtocol not implemented",
                            nullptr, false);
        return;
    }
    // The context may be null here; the decision about such a request is left to the checker.
    if (!checker->VerifyContext(CheckText(msg.GetType(), *request), context, reason)) {
        SendProcessResponse(tid, msg.GetChannel(), false, reason, nullptr, false);
        return;
    }
    // Once the host has verified it, an administrator's context makes its records trusted:
    // never counted together with another peer's.
    if (context != nullptr && context->GetRole() == journalIO::kRoleAdmin) {
        subject.Trust();
    }
    FWK_TRACE("KMB", "202", 0, "ProcessResource: request=" + request->ToString(""), "");
    // A request that no node takes is still answered, so the peer does not wait for
    // its own time-out.
    if (ProcessResource(tid, msg.GetChannel(), context, request) == NotProcessed) {
        SendProcessResponse(tid, msg.GetChannel(), false, "object not found", nullptr, false);
    }
}

// Matching starts at the root with index 0, so the root's own id is compared with the first
// segment. Before Start and after Stop there is no tree, and the caller answers the NotProcessed.
ResourceProcessed cKmbProcessor::ProcessResource(fwk::s_uuid& tid, fwk::cChannel* channel,
                                                 secureIO::ccSecurityContext* context,
                                                 ccProcessRequest* request) {
    std::vector<std::string> segments =
        fwk::cHelper::GetStringTokens(request->GetResource(), "/", 0);
    if (m_root == nullptr) {
        return NotProcessed;
    }
    return m_root->ProcessResource(tid, channel, context, request->GetFragmentation(),
                                   request->GetVerb(), segments, 0, request->GetQueryParams(),
                                   request->GetRequestObjects());
}

// Gives null for an unknown id, for a message without a channel and for a channel other than the
// transaction's own. A transaction of an internal request has no channel, so no message can
// continue or cancel it.
dataprocessor::cMeterflowTransaction*
cKmbProcessor::TransactionOfChannel(const fwk::cMsg& msg) const {
    auto* transaction = GetTransaction<dataprocessor::cMeterflowTransaction>(msg.GetTid());
    // Only the peer a transaction answers may continue or cancel it.
    if (transaction == nullptr || msg.GetChannel() == nullptr ||
        transaction->GetTransactionChannel() != msg.GetChannel()) {
        return nullptr;
    }
    return transaction;
}

void cKmbProcessor::OnProcessResourceNext(fwk::cMsg& msg) {
    // A message that matches no transaction is ignored without a response.
    if (auto* transaction = TransactionOfChannel(msg)) {
        transaction->TransactionContinue(msg.GetTid());
    }
}

// Looks for a running transaction first and then for a request still waiting in the queue of a
// busy node.
void cKmbProcessor::OnProcessResourceCancel(fwk::cMsg& msg) {
    if (auto* transaction = TransactionOfChannel(msg)) {
        transaction->TransactionCanceled(msg.GetTid());
        return;
    }
    // A request still waiting for its turn: only its own peer may take it back.
    if (msg.GetChannel() == nullptr) {
        return;
    }
    // Withdrawing can empty a queue and thereby change m_queues, so the loop runs over a copy.
    const std::vector<cKmbHostTransaction*> queues = m_queues;
    for (cKmbHostTransaction* queue : queues) {
        // The first queue that held the request ends the search.
        if (queue->Withdraw(msg.GetTid(), msg.GetChannel())) {
            return;
        }
    }
}

// The check for duplicates keeps a queue from being visited twice. The list holds plain pointers,
// so a queue has to be removed before it is destroyed.
void cKmbProcessor::AddQueue(cKmbHostTransaction* queue) {
    if (std::find(m_queues.begin(), m_queues.end(), queue) == m_queues.end()) {
        m_queues.push_back(queue);
    }
}

// Removing a queue that is not in the list has no effect.
void cKmbProcessor::RemoveQueue(cKmbHostTransaction* queue) {
    m_queues.erase(std::remove(m_queues.begin(), m_queues.end(), queue), m_queues.end());
}

// Waiting requests are withdrawn first, so none of them is left in a queue when the running
// transactions are closed.
void cKmbProcessor::CloseTransaction(fwk::cChannel* channel) {
    WithdrawWaiting(channel);
    cMeterflow::CloseTransaction(channel);
}

void cKmbProcessor::WithdrawWaiting(const fwk::cChannel* channel) {
    // Withdrawing empties queues, which leave the list.
    const std::vector<cKmbHostTransaction*> queues = m_queues;
    for (cKmbHostTransaction* queue : queues) {
        queue->WithdrawAll(channel);
    }
}

void cKmbProcessor::OnProcessRemoteRecourceResponse(fwk::cMsg& msg) {
    // No node asks remote peers yet: the answer is read and dropped.
    msg.GetObject<ccProcessResponse>();
}

// Takes over `objects` on both ways: they go into the response or are released. Without a channel
// the response is kept for the internal requester; otherwise it is sent, and true means that the
// protocol let it pass and the channel sent something.
bool cKmbProcessor::SendProcessResponse(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                        bool success, const std::string& reason,
                                        fwk::s_list_iserialize* objects, bool moreDataAvailable) {
    if (channel == nullptr) {
        ccProcessResponse* kept = nullptr;
        // Only an id announced by AddInternalProcess and not yet answered is accepted. An unknown
        // id or a second response is refused, so the response already kept stays valid for its
        // reader.
        if (!m_internalResponses.TryGetValue(tid, kept) || kept != nullptr) {
            if (objects != nullptr) {
                objects->Release();
            }
            return false;
        }
        m_internalResponses.SetAt(
            tid, new ccProcessResponse(success, reason, objects, moreDataAvailable));
        return true;
    }
    fwk::cMsg message("KMB::PROCESS-RESOURCE-RES");
    message.SetTid(tid);
    message.AssignObject(new ccProcessResponse(success, reason, objects, moreDataAvailable));
    // The protocol is asked first and can hold the message back; the channel is then not used at
    // all.
    return GetProtocol()->WillSendMessageToClient(message) && channel->Send(message) > 0;
}

// An internal request has no peer that could be told, so it gets false and no message.
bool cKmbProcessor::SendProcessResponseCancel(const fwk::s_uuid& tid, fwk::cChannel* channel) {
    if (channel == nullptr) {
        return false;
    }
    fwk::cMsg message("KMB::PROCESS-RESOURCE-CANCEL-RES");
    message.SetTid(tid);
    return GetProtocol()->WillSendMessageToClient(message) && channel->Send(message) > 0;
}

bool cKmbProcessor::SendProcessRemoteRequest(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                             const std::string& profileId, const std::string& verb,
                                             const std::string& resource,
                                             fwk::s_list_iserialize* objects) {
    // Built before the channel is checked, so that `objects` has an owner and goes with the
    // request when that is released.
    auto* request = new ccProcessRequest(verb, resource, nullptr, objects, 0);
    if (channel == nullptr) {
        request->Release();
        return false;
    }
    request->SetProfileId(profileId);
    fwk::cMsg message("KMB::PROCESS-REMOTERESOURCE-REQ");
    message.SetTid(tid);
    message.AssignObject(request);
    return GetProtocol()->WillSendMessageToClient(message) && channel->Send(message) > 0;
}

// The null entry marks the id as expected; without it SendProcessResponse would refuse the
// response.
void cKmbProcessor::AddInternalProcess(const fwk::s_uuid& tid) {
    m_internalResponses.SetAt(tid, nullptr);
}

// Also releases the kept response, so a pointer obtained from GetInternalResponse is no longer
// valid after this call.
void cKmbProcessor::RemoveInternalProcess(const fwk::s_uuid& tid) {
    ccProcessResponse* kept = nullptr;
    if (m_internalResponses.TryGetValue(tid, kept) && kept != nullptr) {
        kept->Release();
    }
    m_internalResponses.RemoveAt(tid);
}

// Lends the response without adding a reference. Null covers both an unknown id and a request not
// answered so far.
ccProcessResponse* cKmbProcessor::GetInternalResponse(const fwk::s_uuid& tid) const {
    ccProcessResponse* kept = nullptr;
    m_internalResponses.TryGetValue(tid, kept);
    return kept;
}

// Works in two steps: a GET on the folder lists the ids, then each object is fetched by its own
// path. The folder path has to end with a slash, which asks for the listing and lets an id be
// appended directly: "/pux/kmb/user/" and "a" give "/pux/kmb/user/a". The caller owns the returned
// list; null means failure, and no partial list is returned.
fwk::s_list_iserialize* cKmbProcessor::GetKmbObjects(const std::string& folderPath,
                                                     fwk::s_map_string_string* query,
                                                     std::string& error) {
    error.clear();
    std::vector<std::string> ids;
    bool listed = false;
    Internal("GET", folderPath, query, nullptr, [&](bool taken, ccProcessResponse* response) {
        // A request that no node took, a missing response, a refusal and a response without a list
        // are told apart only by the text in `error`.
        if (!taken) {
            error = response != nullptr ? response->GetReason() : "no response";
        } else if (response == nullptr) {
            error = "missing response";
        } else if (!response->HasSuccess()) {
            error = response->GetReason().empty() ? "request failed" : response->GetReason();
        } else if (response->GetResponseObjects() == nullptr) {
            error = "nothing found";
        } else {
            listed = true;
            for (fwk::ISerialize* object : *response->GetResponseObjects()) {
                auto* entry = dynamic_cast<ccKmbReflectionEntry*>(object);
                // AnswerListing puts the node's methods into the same list under the type
                // "method"; they are no objects and cannot be fetched.
                if (entry != nullptr && entry->GetObjectType() != "method") {
                    ids.push_back(entry->GetObjectId());
                }
            }
        }
    });
    // Separates a failed listing from one that holds methods only, which leads to an empty list
    // and not to null.
    if (!listed) {
        return nullptr;
    }
    auto* list = new fwk::s_list_iserialize;
    for (const std::string& id : ids) {
        fwk::ISerialize* object = GetKmbObject<fwk::ISerialize>(folderPath + id, error);
        // One object that cannot be read discards those fetched before it, so callers work with
        // the whole folder or with nothing.
        if (object == nullptr) {
            list->Release();
            return nullptr;
        }
        list->push_back(object);
    }
    return list;
}

// The profiles are read completely before the first one is passed on, so a profile that cannot be
// read means that the host hears of no session.
bool cKmbProcessor::RequestHanSessions(std::string& error) {
    return ForStored<ccKmbHanProfile>(*this, "/pux/kmb/han/", error, [&](ccKmbHanProfile& han) {
        GetProtocol()->SetHanSession(han.GetObjectId(), han.GetDescription(), "kmb",
                                     han.GetEnable(), han.GetPort(), han.GetIpAddress(),
                                     han.GetWanID());
    });
}

bool cKmbProcessor::RequestNetworkInterfaces(std::string& error) {
    return ForStored<ccKmbNetworkProfile>(
        *this, "/pux/kmb/network/", error, [&](ccKmbNetworkProfile& network) {
            // Disabled interfaces are passed on too: the enable flag is handed over as a value and
            // not tested here.
            GetProtocol()->SetNetworkInterface(network.GetObjectId(), network.GetEnable(),
                                               network.GetMode(), network.GetIp4(),
                                               network.GetNetmask(), network.GetGateway(),
                                               network.GetDNSServer1(), network.GetDNSServer2());
        });
}

bool cKmbProcessor::RequestUsers(std::string& error) {
    return ForStored<ccKmbUserProfile>(*this, "/pux/kmb/user/", error, [&](ccKmbUserProfile& user) {
        // The hash algorithm goes along with the password, since the host cannot tell from the
        // password alone how it is kept.
        GetProtocol()->SetUser(user.GetObjectId(), user.GetRole(), user.GetPassword(),
                               user.GetHashAlgo(), user.GetCertAuth());
    });
}

bool cKmbProcessor::RequestLogs(std::string& error) {
    return ForStored<ccKmbLogProfile>(*this, "/pux/kmb/log/", error, [&](ccKmbLogProfile& log) {
        GetProtocol()->SetLogProfile(log.GetObjectId(), log.GetMaxCount());
    });
}

bool cKmbProcessor::RequestClsSessions(std::string& error) {
    error.clear();
    return true;
}

bool cKmbProcessor::RequestRelayConfigs(std::string& error) {
    // The class filter of ForStored matters here, because BuildTree places the switch table node
    // in the same folder as the relay profiles.
    return ForStored<ccKmbRelayProfile>(
        *this, "/pux/kmb/cls/relays/", error, [&](ccKmbRelayProfile& profile) {
            GetProtocol()->RelaisConfigChanged(profile.GetRelaisConfig());
        });
}

bool cKmbProcessor::RequestPuxUsers(std::string& error) {
    // Each profile becomes a request of its own, so a refused user does not keep the following
    // ones from being sent.
    return ForAccessService<ccKmbPuxUserProfile>(
        *this, "/pux/kmb/cls/puxuser/", error,
        [&](ccKmbPuxUserProfile& profile, std::string& reason) {
            auto* request = new accessIO::ccUserAddChangeRequest;
            request->SetUser(profile.GetUserReference());
            return GetProtocol()->SendPuxUserAddChangeRequest(fwk::s_uuid(), request, reason);
        });
}

bool cKmbProcessor::RequestPuxRoles(std::string& error) {
    // Works like RequestPuxUsers, and the first refusal is likewise reported only after all roles
    // have been sent.
    return ForAccessService<ccKmbPuxRoleProfile>(
        *this, "/pux/kmb/cls/puxrole/", error,
        [&](ccKmbPuxRoleProfile& profile, std::string& reason) {
            auto* request = new accessIO::ccRoleAddChangeRequest;
            request->SetRole(profile.GetRoleReference());
            return GetProtocol()->SendPuxRoleAddChangeRequest(fwk::s_uuid(), request, reason);
        });
}

// The result of ForStored is dropped, so `error` can hold a reason although the method returns
// true; the return value is what counts.
bool cKmbProcessor::RequestRelaysSwt(std::string& error) {
    // No stored switch table is no failure.
    ForStored<ccKmbRelaysSwtProfile>(
        *this, "/pux/kmb/cls/relays/swt/", error,
        [](ccKmbRelaysSwtProfile& profile) { profile.AnnounceToHost(); });
    return true;
}

// Entries of other classes are passed over. A null list or one without network profiles commits an
// empty transaction and returns true.
bool cKmbProcessor::UpdateObjects(fwk::s_list_iserialize* objects, std::string& error) {
    error.clear();
    // All network profiles of the list are stored, or none.
    if (!SqlTransactionBegin()) {
        error = SqlLastError();
        return false;
    }
    // The host hears of the settings once they are committed: a rollback must not
    // leave it with settings that the database does not hold.
    const bool notices = ChangedNotifiesEnabled();
    // The earlier state is remembered, so a caller that had switched the notices off finds them
    // off afterwards and no HostStored call is made.
    DisableChangedNotifies();
    std::vector<ccKmbNetworkProfile*> stored;
    if (objects != nullptr) {
        for (fwk::ISerialize* object : *objects) {
            auto* network = dynamic_cast<ccKmbNetworkProfile*>(object);
            if (network == nullptr) {
                continue;
            }
            // The internal POST takes over a reference; the host's list keeps its own.
            network->AddRef();
            // The first failure ends the loop, and the reason in `error` then leads past the
            // commit to the rollback, which undoes the profiles stored before it.
            if (!PutKmbObject(network, "/pux/kmb/network/" + network->GetObjectId(), error)) {
                break;
            }
            stored.push_back(network);
        }
    }
    // Restored before any of the returns below, so a failure cannot leave the notices switched
    // off.
    if (notices) {
        EnableChangedNotifies();
    }
    // A failed commit takes the same way as a failed store: rollback, and no notice to the host.
    if (error.empty() && !SqlTransactionEnd()) {
        error = SqlLastError();
    }
    if (!error.empty()) {
        SqlTransactionRollback();
        return false;
    }
    if (notices) {
        // The pointers in `stored` hold no references of their own; the caller's list keeps the
        // profiles alive during this loop.
        for (ccKmbNetworkProfile* network : stored) {
            network->HostStored();
        }
    }
    return true;
}

// Removes the profile through the tree as an internal DELETE. The id becomes part of the path, so
// it has to be a single segment without a slash.
bool cKmbProcessor::CleanupSwtProfile(const std::string& id, std::string& error) {
    error.clear();
    Internal("DELETE", "/pux/kmb/cls/relays/swt/" + id, nullptr, nullptr,
             [&](bool taken, ccProcessResponse* response) {
                 // An untaken request, a missing response and a refusal each leave a text in
                 // `error`, and that text alone decides the result.
                 if (!taken) {
                     error = response != nullptr ? response->GetReason() : "no response";
                 } else if (response == nullptr) {
                     error = "missing response";
                 } else if (!response->HasSuccess()) {
                     error =
                         response->GetReason().empty() ? "request failed" : response->GetReason();
                 }
             });
    return error.empty();
}

// The answers of host transactions go to the node whose transaction the id opened;
// an answer without one is dropped.
void cKmbProcessor::HaveSystemInfo(const fwk::s_uuid& tid, const std::string& error,
                                   fwk::s_map_string_string* info) {
    if (auto* system = GetTransaction<ccKmbSystem>(tid)) {
        system->HaveSystemInfo(tid, error, info);
    } else {
        FWK_TRACE("KMB", "208", 1, "HaveSystemInfo for unknown transaction", tid.ToString(""));
    }
}

void cKmbProcessor::HaveSystemConfig(const fwk::s_uuid& tid, const std::string& error,
                                     const std::string& name, const std::string& value) {
    if (auto* system = GetTransaction<ccKmbSystem>(tid)) {
        system->HaveSystemConfig(tid, error, name, value);
    } else {
        FWK_TRACE("KMB", "209", 1, "HaveSystemConfig for unknown transaction", tid.ToString(""));
    }
}

// An answer that finds no transaction is dropped here without a trace, unlike in HaveSystemInfo
// and HaveSystemConfig.
void cKmbProcessor::HaveSystemUpdateStatus(const fwk::s_uuid& tid, const std::string& error,
                                           fwk::s_map_string_string* status) {
    if (auto* system = GetTransaction<ccKmbSystem>(tid)) {
        system->HaveSystemUpdateStatus(tid, error, status);
    }
}

void cKmbProcessor::OnUpdateSystemResponse(const fwk::s_uuid& tid, bool success,
                                           const std::string& text) {
    if (auto* system = GetTransaction<ccKmbSystem>(tid)) {
        system->OnUpdateSystemResponse(tid, success, text);
    }
}

void cKmbProcessor::OnQueryLogResponse(const fwk::s_uuid& tid, const std::string& id, bool success,
                                       const std::string& reason, fwk::s_list_iserialize* entries) {
    // The id selects one log profile, as each profile runs its own query transaction.
    if (auto* profile = GetTransaction<ccKmbLogProfile>(tid)) {
        profile->OnQueryLogResponse(tid, id, success, reason, entries);
    }
}

// The same node class runs several kinds of transaction, so the id alone is not enough. Example: a
// challenge that arrives under the id of an "import-config" transaction gives null and is dropped.
// The names passed in have to equal those under which the node opens its transactions.
ccKmbSm* cKmbProcessor::SmWaitingFor(const fwk::s_uuid& tid, const char* name) const {
    auto* sm = GetTransaction<ccKmbSm>(tid);
    return sm != nullptr && sm->GetTransactionName() == name ? sm : nullptr;
}

void cKmbProcessor::HaveSmGzCsr(const fwk::s_uuid& tid, const std::string& error,
                                const fwk::s_data& wanTls, const fwk::s_data& wanSig,
                                const fwk::s_data& wanEnc, const fwk::s_data& container) {
    if (auto* sm = SmWaitingFor(tid, "generate-gz-csr")) {
        sm->HaveSmGzCsr(tid, error, wanTls, wanSig, wanEnc, container);
    }
}

void cKmbProcessor::HaveSmGzCertImported(const fwk::s_uuid& tid, const std::string& error) {
    if (auto* sm = SmWaitingFor(tid, "import-gz-cert")) {
        sm->HaveSmGzCertImported(tid, error);
    }
}

void cKmbProcessor::HaveSmImportedConfig(const fwk::s_uuid& tid, const std::string& error) {
    if (auto* sm = SmWaitingFor(tid, "import-config")) {
        sm->HaveSmImportedConfig(tid, error);
    }
}

void cKmbProcessor::HaveSmChallenge(const fwk::s_uuid& tid, const std::string& error,
                                    const fwk::s_data& challenge) {
    if (auto* sm = SmWaitingFor(tid, "get-challenge")) {
        sm->HaveSmChallenge(tid, error, challenge);
    }
}

void cKmbProcessor::HaveSmBzCsr(const fwk::s_uuid& tid, const std::string& error,
                                const fwk::s_data& wanTls, const fwk::s_data& wanSig,
                                const fwk::s_data& wanEnc, const fwk::s_data& container) {
    // This answer has the same parameters as the one in HaveSmGzCsr, so only the transaction name
    // keeps the two apart.
    if (auto* sm = SmWaitingFor(tid, "generate-bz-csr")) {
        sm->HaveSmBzCsr(tid, error, wanTls, wanSig, wanEnc, container);
    }
}

void cKmbProcessor::HaveSmBzCertImported(const fwk::s_uuid& tid, const std::string& error) {
    if (auto* sm = SmWaitingFor(tid, "import-bz-cert")) {
        sm->HaveSmBzCertImported(tid, error);
    }
}

void cKmbProcessor::HaveRelaisSwitchResponse(const fwk::s_uuid& tid,
                                             const switchIO::ccRelaisSwitchResponse& response) {
    auto* relays = GetTransaction<ccKmbRelays>(tid);
    // A relays transaction waits either for a switch or for a status. The name makes sure that a
    // switch response does not complete a status query.
    if (relays != nullptr && relays->GetTransactionName() == ccKmbRelays::kSwitchTransaction) {
        relays->HaveRelaisSwitchResponse(tid, response);
    }
}

void cKmbProcessor::HaveRelaisSwitchStatus(const fwk::s_uuid& tid,
                                           const switchIO::ccRelaisSwitchStatusResponse& status) {
    auto* relays = GetTransaction<ccKmbRelays>(tid);
    // The counterpart of the test in HaveRelaisSwitchResponse: a status reaches only a transaction
    // that asked for one.
    if (relays != nullptr && relays->GetTransactionName() == ccKmbRelays::kStatusTransaction) {
        relays->HaveRelaisSwitchStatus(tid, status);
    }
}

void cKmbProcessor::HaveRelaisConfig(const fwk::s_uuid&, const switchIO::ccRelaisConfigResponse&) {}
void cKmbProcessor::HaveMagneticSensorStatus(const fwk::s_uuid& tid,
                                             switchIO::ccMagneticSensorStatusResponse& status) {
    auto* inputs = GetTransaction<ccKmbInputs>(tid);
    // The name is tested besides the class, so a sensor status cannot reach another kind of
    // transaction of the inputs node.
    if (inputs != nullptr && inputs->GetTransactionName() == ccKmbInputs::kMagSensorTransaction) {
        inputs->HaveMagneticSensorStatus(tid, status);
    }
}

} // namespace kmb
