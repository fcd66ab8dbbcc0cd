#include "cHomewardService.h"

#include "cHanSession.h"
#include "cHomewardClients.h"

#include "board/board.h"
#include "fwk/TraceText.h"
#include "fwk/cClock.h"
#include "fwk/cMsg.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTcpServer.h"
#include "fwk/cTcpSocket.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"
#include "homeio/ccHanProfile.h"
#include "journalio/AuditApi.h"
#include "journalio/AuditRoles.h"
#include "journalio/AuditVocabulary.h"
#include "kmb/cKmbJob.h"
#include "secureio/IVerifyContextProtocol.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/sysk.h"
#include "wirekit/cHttpBase.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// The module's traces, detail optional; a macro, so the texts are built only when
// the level is on.
#define Trace(id, level, ...) FWK_TRACE_TEXT("SERVICE", id, level, __VA_ARGS__)

namespace {
// The box's last run level: reached when the HAN can reach the box.
constexpr int kServingLevel = 20;
constexpr char kMsgListenDue[] = "HOMEWARD::LISTEN-DUE";
// Of a schema's refusal, the trace shows this much.
constexpr std::size_t kShownSchemaError = 512;

std::string ListText(const fwk::s_list_iserialize* objects) {
    return objects != nullptr && !objects->empty() ? objects->ToString("") : "none";
}
} // namespace

namespace {
// Refused connections of one source or user, and connections of one user without a
// request, make one audit record per interval.
constexpr int kRefusedAuditMs = 60000;
// A user other than an administrator holds this many sessions at once and opens this
// many per minute (properties "homeward.sessions-per-user" and
// "homeward.new-sessions-per-user"); this many slots of each server are left to
// administrators.
constexpr int kSessionsPerUser = 8;
constexpr int kNewSessionsPerUser = 60;
constexpr std::int64_t kNewSessionsMs = 60000;
constexpr std::size_t kAdminSlots = 8;

cSessionSlots::Bounds SlotBounds() {
    const auto atLeastOne = [](const char* key, int fallback) {
        return static_cast<std::size_t>(
            std::max(1, fwk::fwkProperties().GetArgInt32ForKey(key, fallback)));
    };
    return cSessionSlots::Bounds{atLeastOne("homeward.sessions-per-user", kSessionsPerUser),
                                 atLeastOne("homeward.new-sessions-per-user", kNewSessionsPerUser),
                                 kNewSessionsMs, fwk::cTcpServerBase::kMaxSockets, kAdminSlots};
}
} // namespace

cHomewardService::cHomewardService(IHomewardClients* clients)
    : m_clients(clients), m_hanServer(this),
      m_tally(this, static_cast<unsigned>(fwk::fwkProperties().GetArgInt32ForKey(
                        "homeward.refused-audit-ms", kRefusedAuditMs))),
      m_slots(SlotBounds()),
      m_firewall(
          this,
          [this](bool open, const fwk::s_uuid& tid, const std::string& network,
                 unsigned short port) {
              return open ? m_clients->OpenFirewallAsync(tid, network, port, "tcp")
                          : m_clients->CloseFirewallAsync(tid, network, port, "tcp");
          },
          [this](bool open, const std::string& who, unsigned short port, const std::string& error) {
              OnFirewallFailed(open, who, port, error);
          }) {
    if (m_clients == nullptr) {
        m_ownClients = std::make_unique<cHomewardClients>(*this);
        m_clients = m_ownClients.get();
    }
    m_hanServer.SetProtocol(this);
    m_rights.Load(kmb::cKmbRights::BoxFile());
    m_plainTcpAllowed =
        fwk::fwkProperties().GetStringForKey("homeward.allow-plain-tcp", "false") == "true";
}

cHomewardService::~cHomewardService() = default;

void cHomewardService::Audit(const std::string& level, const std::string& event,
                             const std::string& text) {
    m_clients->Audit(level, event, text);
}

int cHomewardService::Run() {
    Audit(journalIO::kLevelInfo, journalIO::kEventModulStart, "");
    ProcessMessages();
    FinishExit();
    return 0;
}

void cHomewardService::FinishExit() {
    // The closes were asked together: one answer's time covers them, with a margin for
    // the timer that tells a close without an answer. The service control manager stops
    // the network service only once this process has ended.
    constexpr std::int64_t kExitWaitMs = cFirewallPorts::kAnswerMs + 1000;
    const std::int64_t since = fwk::cClock::SystemMonotonicMs();
    while (m_firewall.Asking() && fwk::cClock::SystemMonotonicMs() - since < kExitWaitMs) {
        RunOnce(50);
    }
    m_clients->Stop(IHomewardClients::Client::Link);
    m_clients->Stop(IHomewardClients::Client::Log);
}

void cHomewardService::InitMessageMap() {
    AddEntry("_DEFAULT_", &cHomewardService::OnUndefined, nullptr);
    AddEntry("SYSTEM::REBOOT", &cHomewardService::OnExit, nullptr);
    AddEntry("SYSTEM::SIGNAL-INT", &cHomewardService::OnExit, nullptr);
    AddEntry("TLS-SOCKET::ACCEPT", &cHomewardService::OnTlsSocketAccept, nullptr);
    AddEntry(kMsgListenDue, &cHomewardService::OnListenDue, nullptr);
    AddEntry(kMsgListenRetry, &cHomewardService::OnListenRetry, nullptr);
    AddEntry("SYSTEM::ONTIMECHANGED", &cHomewardService::OnSystemTimeChanged, nullptr);
    AddEntry("WATCHER::ALL-DOWN", &cHomewardService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::ACCEPT", &cHomewardService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CLOSE", &cHomewardService::OnMsgIgnore, nullptr);
}

void cHomewardService::OnUndefined(fwk::cMsg& msg) {
    std::printf("cHomewardService::OnUndefined: %s\n",
                fwk::ConsoleText(msg.ToString("SI")).c_str());
    Trace("002", 0, "OnUndefined" + msg.ToString("SI"));
}

void cHomewardService::OnServiceRegistered() {
    Trace("004", 0, "OnServiceRegistered");
}

void cHomewardService::OnAliveRequest() {
    SetServiceAlive();
}

void cHomewardService::OnRunLevel(int level, bool preStatus, const std::string& /*argument*/) {
    Trace("005", 0,
          "runLevel=" + std::to_string(level) + ", preStatus=" + (preStatus ? "TRUE" : "FALSE"));
    switch (level) {
    case 5:
        m_clients->Start(IHomewardClients::Client::Crypt);
        break;
    case 6:
        m_clients->Start(IHomewardClients::Client::Log);
        break;
    case 7:
        m_clients->Start(IHomewardClients::Client::Link);
        break;
    case 9:
        m_clients->Start(IHomewardClients::Client::Kmb);
        break;
    case kServingLevel:
        // The box counts as up only when every HAN server configured to listen does:
        // the level waits a moment for the processor's host to hand the profiles over
        // (it does so when it reaches homeward, which may follow this level, and says
        // when it has) and for servers that do not listen yet, and says why when one
        // still does not. Once the profiles are all here, a box without such servers is
        // up at once.
        m_serving = Serving::Asked;
        m_listenTimer.Start(static_cast<unsigned>(fwk::fwkProperties().GetArgInt32ForKey(
                                "homeward.listen-wait-ms", 5000)),
                            kMsgListenDue);
        UpdateServing();
        break;
    default:
        m_clients->SetRunLevel(level, true, "");
    }
}

std::string cHomewardService::NotListeningText() const {
    std::string text;
    for (const auto& entry : m_notListening) {
        text += (text.empty() ? "" : "; ") + entry.second;
    }
    return text;
}

void cHomewardService::UpdateServing() {
    if (m_serving == Serving::NotAsked || !m_profilesHandedOver) {
        return;
    }
    if (m_notListening.empty()) {
        if (m_serving != Serving::Confirmed) {
            // After a failure this confirms the level again: the manager's line follows.
            m_serving = Serving::Confirmed;
            m_listenTimer.Stop();
            m_clients->SetRunLevel(kServingLevel, true, "");
        }
    } else if (m_serving == Serving::Confirmed) {
        // A server handed over or started again after the level cannot listen.
        m_serving = Serving::Failed;
        m_clients->SetRunLevel(kServingLevel, false, NotListeningText());
    }
}

void cHomewardService::OnListenDue(fwk::cMsg& msg) {
    if (msg.GetChannel() != nullptr || m_serving != Serving::Asked) {
        OnUndefined(msg);
        return;
    }
    // A server not known yet cannot be said to listen: until the processor's host has
    // handed every profile over, the level waits, failed, and is confirmed once it has
    // and they listen.
    std::string why = NotListeningText();
    if (!m_profilesHandedOver) {
        why = "the processor's host has not handed the HAN profiles over" +
              (why.empty() ? "" : "; " + why);
    }
    const bool up = why.empty();
    m_serving = up ? Serving::Confirmed : Serving::Failed;
    m_clients->SetRunLevel(kServingLevel, up, why);
}

void cHomewardService::ConfirmOnFirstConnect(IHomewardClients::Client client, int level) {
    if (!m_clients->IsReConnected(client)) {
        m_clients->SetRunLevel(level, true, "");
    }
}

void cHomewardService::OnSystemInfoRequest(const fwk::s_uuid& tid, const std::string& kind,
                                           fwk::s_map_string_string& info) {
    const auto state = [this](IHomewardClients::Client client) {
        return m_clients->IsConnected(client) ? "connected" : "not connected";
    };
    if (kind == "full" || kind == "system" || kind == "process") {
        info["net"] = state(IHomewardClients::Client::Link);
        info["kmb"] = state(IHomewardClients::Client::Kmb);
        info["crypt"] = state(IHomewardClients::Client::Crypt);
        info["log"] = state(IHomewardClients::Client::Log);
        m_clients->SetSystemInfo(tid, info, "");
    } else if (kind == "selftest-startup") {
        info["selftest"] = "ok";
        m_clients->SetSystemInfoPending(tid);
        m_clients->SetSystemInfo(tid, info, "");
    } else if (kind == "selftest-runtime") {
        info["selftest"] = "ok";
        m_clients->SetSystemInfo(tid, info, "");
    }
}

void cHomewardService::OnExit(fwk::cMsg& /*msg*/) {
    Trace("001", 0, "OnExit");
    board::SwitchLed(kTlsLed, false);
    // The servers stop because the box does: no news for the run level.
    m_serving = Serving::NotAsked;
    m_listenTimer.Stop();
    std::string error;
    for (auto& entry : m_servers) {
        StopTlsServer(entry.second, entry.first, error);
        entry.second->Release();
    }
    m_servers.clear();
    for (auto& entry : m_clientSessions) {
        entry.second->Stop("stop sessions", false);
        entry.second->Release();
    }
    m_clientSessions.clear();
    m_tally.Flush();
    // The network client stays for the answers to the firewall closes asked above, the
    // log client for the records they may bring (FinishExit).
    m_clients->Stop(IHomewardClients::Client::Kmb);
    m_clients->Stop(IHomewardClients::Client::Crypt);
}

void cHomewardService::OnSystemTimeChanged(fwk::cMsg& msg) {
    Trace("010", 0, "OnSystemTimeChanged" + msg.ToString("SI"));
    auto* text = msg.GetObject<fwk::s_string>();
    Audit(journalIO::kLevelInfo, "System.Time",
          "System time set to: " + (text != nullptr ? text->str() : std::string()));
}

void cHomewardService::OnTlsSocketAccept(fwk::cMsg& msg) {
    // The session holds itself from here on.
    auto* session = new cHanSession(this, "kmb");
    session->OnTlsClientAccept(msg);
}

// --- bus clients ------------------------------------------------------------------

void cHomewardService::OnKmbClientConnected(kmb::cKmbClient* /*client*/) {
    Trace("020", 0, "kmbClient connected");
    ConfirmOnFirstConnect(IHomewardClients::Client::Kmb, 9);
}
void cHomewardService::OnKmbClientClosed(kmb::cKmbClient* /*client*/) {
    Trace("021", 0, "kmbClient closed");
}
void cHomewardService::OnKmbClientError(kmb::cKmbClient* /*client*/, const std::string& text) {
    Trace("022", 1, "kmbClient error: " + text);
}

void cHomewardService::OnCommunicationError(kmb::cKmbClient* /*client*/, const fwk::s_uuid& tid,
                                            const std::string& text) {
    Trace("023", 1, "OnCommunicationError[] tid=" + tid.ToString("") + ", error=" + text);
}

void cHomewardService::OnProcessResourceResponse(kmb::cKmbClient* /*client*/,
                                                 const fwk::s_uuid& tid, bool success,
                                                 bool moreDataAvailable, const std::string& reason,
                                                 fwk::s_list_iserialize* objects) {
    Trace("026", 0,
          std::string("OnProcessResourceResponse[] success=") + (success ? "true" : "false") +
              ", moreDataAvailable=" + (moreDataAvailable ? "true" : "false") +
              ", reason=" + reason,
          "responseObjects=" + ListText(objects));
    if (cKmbJob* job = cKmbJob::GetKmbJobById(tid.ToString(""))) {
        if (!success && reason == secureIO::kContextRefused) {
            // The host's check of a session's context may find it revoked before the
            // session renews it: the session ends as for a refused renewal.
            if (auto* session = dynamic_cast<cHanSession*>(job->GetProtocol())) {
                session->OnContextRefused(reason);
            }
        }
        job->OnCoreResponse(success, moreDataAvailable, reason, objects);
        return;
    }
    Trace("027", 1, "OnProcessUriResponse object (tid=" + tid.ToString("") + ") not exists");
}

void cHomewardService::OnProcessRemoteRecource(kmb::cKmbClient* /*client*/, const fwk::s_uuid& tid,
                                               const std::string& profileId,
                                               const std::string& method,
                                               const std::string& resource,
                                               fwk::s_list_iserialize* objects) {
    Trace("028", 0,
          "OnProcessRemoteRecource[] tid=" + tid.ToString("") + ", profileId=" + profileId +
              ", method=" + method + ", resource=" + resource,
          "requestObjects=" + ListText(objects));
    // No road to a peer is built for these: the processor gets a clear answer instead
    // of waiting for its time-out.
    m_clients->RemoteResourceResponse(tid, false, "not supported", nullptr);
}

std::string cHomewardService::GetDeviceId() {
    return sysk::GetDeviceId();
}
void cHomewardService::OnConnect(cryptClient::cCryptClient* /*client*/) {
    Trace("050", 0, "cryptClient connected");
    ConfirmOnFirstConnect(IHomewardClients::Client::Crypt, 5);
}
void cHomewardService::OnClose(cryptClient::cCryptClient* /*client*/) {
    Trace("051", 0, "cryptClient disconnected");
}
void cHomewardService::OnError(cryptClient::cCryptClient* /*client*/, const std::string& error) {
    Trace("052", 1, "cryptClient error: " + error);
}
void cHomewardService::OnSecurityContextError(cryptClient::cCryptClient* /*client*/,
                                              secureIO::ccSecurityContext* context,
                                              const std::string& error) {
    Trace("053", 1, "OnSecurityContextError error: " + error,
          "contect=" + (context != nullptr ? context->ToString("SI") : std::string("no context")));
}
void cHomewardService::OnSignedSecurityContext(cryptClient::cCryptClient* /*client*/,
                                               secureIO::ccSecurityContext* /*context*/) {
    Trace("054", 0, "OnSignedSecurityContext");
}
void cHomewardService::OnWakeUpSignaturVerified(cryptClient::cCryptClient* /*client*/,
                                                bool /*verified*/, fwk::cObject* /*tag*/) {
    Trace("055", 0, "OnWakeUpSignaturVerified");
}
void cHomewardService::OnCertificateGenerated(cryptClient::cCryptClient* /*client*/,
                                              const fwk::s_uuid& /*tid*/, fwk::cObject* /*tag*/,
                                              const std::string& /*error*/,
                                              secureIO::ccCertificateGenerateRes* /*result*/) {
    Trace("056", 0, "OnCertificateGenerated");
}

void cHomewardService::OnConnect(linkClient::cLinkClient* /*client*/) {
    Trace("020", 0, "linkClient connected");
    // Servers that came before the network service have their ports opened now.
    m_firewall.OnConnected();
    ConfirmOnFirstConnect(IHomewardClients::Client::Link, 7);
}
void cHomewardService::OnClose(linkClient::cLinkClient* /*client*/) {
    Trace("021", 0, "linkClient closed");
    m_firewall.OnLost();
}
void cHomewardService::OnError(linkClient::cLinkClient* /*client*/, const std::string& text) {
    Trace("022", 1, "linkClient error: " + text);
}

void cHomewardService::OnInterfaceUp(linkClient::cLinkClient* /*client*/,
                                     const std::string& logicalName, const fwk::s_socket_addr& ip4,
                                     const fwk::s_map_string_string& /*stats*/) {
    Trace("023", 0, "linkClient OnInterfaceUp: " + logicalName + ", ip=" + ip4.ToString(""));
    std::string error;
    for (auto& entry : m_servers) {
        if (entry.second->GetPeerInfo("logicalNetworkName") == logicalName) {
            StartTlsServer(entry.second, entry.first, error);
        }
    }
    for (auto& entry : m_clientSessions) {
        if (entry.second->GetLogicalNetworkName() == logicalName) {
            StartTlsClient(entry.second, entry.first, error);
        }
    }
}

void cHomewardService::OnInterfaceDown(linkClient::cLinkClient* /*client*/,
                                       const std::string& logicalName) {
    Trace("024", 0, "linkClient OnInterfaceDown: " + logicalName);
    std::string error;
    for (auto& entry : m_servers) {
        if (entry.second->GetPeerInfo("logicalNetworkName") == logicalName) {
            StopTlsServer(entry.second, entry.first, error);
        }
    }
    for (auto& entry : m_clientSessions) {
        if (entry.second->GetLogicalNetworkName() == logicalName) {
            StopTlsClient(entry.second, entry.first, error);
        }
    }
}

void cHomewardService::OnFirewallAnswer(linkClient::cLinkClient* /*client*/, const fwk::s_uuid& tid,
                                        const std::string& error) {
    m_firewall.OnAnswer(tid, error);
}

void cHomewardService::OnConnect(logClient::cLogClient* /*client*/) {
    Trace("020", 0, "logClient connected");
    ConfirmOnFirstConnect(IHomewardClients::Client::Log, 6);
}
void cHomewardService::OnClose(logClient::cLogClient* /*client*/) {
    Trace("021", 0, "logClient closed");
}
void cHomewardService::OnError(logClient::cLogClient* /*client*/, const std::string& text) {
    Trace("022", 1, "logClient error: " + text);
}

// --- sessions ---------------------------------------------------------------------

// LED 3 shows a HAN session while any is open, whichever ends or fails meanwhile.
void cHomewardService::OnSessionConnected(cHanSession* session) {
    m_openSessions.insert(session);
    board::SwitchLed(kTlsLed, true);
}

void cHomewardService::OnSessionClosed(cHanSession* session) {
    m_slots.Leave(session);
    if (m_openSessions.erase(session) > 0 && m_openSessions.empty()) {
        board::SwitchLed(kTlsLed, false);
    }
}

bool cHomewardService::AdmitSession(cHanSession* session, const std::string& user,
                                    const std::string& role, const std::string& source,
                                    std::string& refusal) {
    return m_slots.Admit(session, session->GetObjectName(), user, role == journalIO::kRoleAdmin,
                         source, refusal);
}

bool cHomewardService::OnObjectRequest(cHanSession* session, const fwk::s_uuid& tid,
                                       cHttpRequest* request, fwk::s_list_iserialize* objects,
                                       secureIO::ccSecurityContext* context,
                                       unsigned char fragmentation) {
    Trace("025", 0,
          "OnObjectRequest[] tid=" + tid.ToString("") + ", " + cKmbJob::RequestText(request) +
              ", fragmentation=" + std::to_string(fragmentation));
    fwk::s_map_string_string* query = request->GetQueryParams();
    query->AddRef(); // the request message takes it over
    return m_clients->ProcessResource(tid, request->GetMethod(), request->GetRessource(), query,
                                      objects, context, fragmentation, session->PeerSource());
}

bool cHomewardService::OnObjectRequestNext(cHanSession* /*session*/, const fwk::s_uuid& tid) {
    return m_clients->ProcessResourceNext(tid);
}

bool cHomewardService::OnObjectRequestCancel(cHanSession* /*session*/, const fwk::s_uuid& tid) {
    return m_clients->ProcessResourceCancel(tid);
}

bool cHomewardService::OnRemoteResourceResponse(cHanSession* /*session*/, const fwk::s_uuid& tid,
                                                bool success, const std::string& reason) {
    return m_clients->RemoteResourceResponse(tid, success, reason, nullptr);
}

bool cHomewardService::MayRequest(cHanSession* /*session*/, const std::string& role,
                                  const std::string& verb, const std::string& resource,
                                  const std::string& method) {
    return m_rights.Allows(role, verb, resource, method);
}

bool cHomewardService::ValidateXsd(cHanSession* /*session*/, xmlDoc* doc, std::string& error) {
    error.clear();
    const bool valid = m_clients->ValidateXsd(doc, error);
    // A refusal's words quote the peer's body: they stand quoted, so they cannot pass
    // for the peer the record names.
    Trace("007", valid ? 0 : 1,
          "Verify xml against xsd schema '" + m_clients->GetXsdFileName() +
              "': " + (valid ? error : fwk::QuotedText(error, kShownSchemaError)));
    return valid;
}

cryptClient::ICryptClient* cHomewardService::GetCryptClient(cHanSession* /*session*/) {
    return m_clients->GetCryptClient();
}

void cHomewardService::OnConnectionRefused(cHanSession* session, const std::string& event,
                                           const std::string& user, const std::string& source,
                                           const std::string& reason) {
    m_tally.Count(event, session->GetObjectName(), user, source, reason);
}

void cHomewardService::OnConnectionUnused(cHanSession* session, const std::string& user,
                                          const std::string& role, const std::string& reason) {
    m_tally.CountUnused(session->GetObjectName(), user, role == journalIO::kRoleAdmin, reason);
}

void cHomewardService::OnConnectionRecord(cHanSession* session, const std::string& level,
                                          const std::string& event, const std::string& user,
                                          const std::string& role, const std::string& text) {
    // An administrator's connections are written as they come; any other user, at its
    // full rate of sessions, adds a few records per interval.
    if (role == journalIO::kRoleAdmin) {
        logClient::CreateAuditRecordWithUser(journalIO::kLogClassSystem, level, event, user, text);
        return;
    }
    m_tally.Session(session->GetObjectName(), user, level, event, text);
}

void cHomewardService::OnProxyData(cHanSession* /*session*/, const std::string& wanId,
                                   const fwk::cData& bytes) {
    std::printf("cHomewardService::OnProxyData wanProxy=%s, len=%i\n",
                fwk::ConsoleText(wanId).c_str(), static_cast<int>(bytes.Size()));
}
