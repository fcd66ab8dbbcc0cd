// The HAN profiles of the service: a server or client per profile, started, stopped
// and tried again while it cannot listen.
#include "cHanSession.h"
#include "cHomewardService.h"

#include "board/board.h"
#include "fwk/TraceText.h"
#include "fwk/cMsg.h"
#include "fwk/cTcpServer.h"
#include "fwk/cTcpSocket.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_socket_addr.h"
#include "homeio/ccHanProfile.h"
#include "journalio/AuditVocabulary.h"
#include "syskit/sysk.h"

#include <algorithm>

#define Trace(id, level, ...) FWK_TRACE_TEXT("SERVICE", id, level, __VA_ARGS__)

namespace {
const char* const kHanNetwork = "han-cls";
// Bounds of the connections of a HAN server: a peer has this long for its handshake,
// and one address holds at most this many connections (the box serves a few peers).
constexpr int kHandshakeMs = 3000;
constexpr std::size_t kConnectionsPerSource = 16;
// A server that cannot listen (its port taken by another program, say) is tried again
// after a pause that doubles from the first (a second) to the longest: a freed port is
// served soon, and a port that stays taken costs a try every half minute.
constexpr unsigned kLongestListenRetryMs = 30000;
} // namespace

void cHomewardService::EndProfile(const std::string& id) {
    std::string error;
    auto server = m_servers.find(id);
    if (server != m_servers.end()) {
        StopTlsServer(server->second, id, error);
        server->second->Release();
        m_servers.erase(server);
    }
    auto client = m_clientSessions.find(id);
    if (client != m_clientSessions.end()) {
        StopTlsClient(client->second, id, error);
        client->second->Release();
        m_clientSessions.erase(client);
    }
}

bool cHomewardService::SetSession(homeIO::cHanServer* /*stub*/, const fwk::s_uuid& /*tid*/,
                                  homeIO::ccHanProfile* profile, std::string& error) {
    Trace("009", 0, "SetSession: " + profile->ToString(""));
    const std::string& id = profile->GetId();
    EndProfile(id);
    if (!profile->GetEnable()) {
        UpdateServing();
        return true;
    }
    const bool plainTcp = profile->GetDescription() == "tcp" && m_plainTcpAllowed;
    if (profile->GetDescription() == "tcp" && !plainTcp) {
        Trace("014", 1, "plain TCP not allowed on this device, profile '" + id + "' uses TLS");
    }
    if (id == "consumer" || id == "service" || profile->GetPort() != 0) {
        fwk::s_socket_addr local;
        local.InitFromString("IP_ADDR_ANY:" + std::to_string(profile->GetPort()));
        auto* server = new fwk::cTcpServer<fwk::cTcpSocket>(this, local, this);
        m_servers[id] = server;
        server->SetObjectName(id);
        server->SetPeerInfo("logicalNetworkName", kHanNetwork);
        server->SetMaxPerSource(kConnectionsPerSource);
        server->SetHandshakeTimeoutMs(kHandshakeMs);
        server->SetRefusedHandler(
            [this, id](const fwk::s_socket_addr& remote, const std::string& reason) {
                m_tally.Count(journalIO::kEventTlsConnect, id, "", remote.GetAddress(), reason);
            });
        server->SetReclaimHandler([this, id](const std::string& source, bool ofSource) {
            m_slots.MakeRoom(id, source, ofSource);
        });
        if (!plainTcp) {
            fwk::cTcpSocket names(this, nullptr);
            cHanSession::FillTlsParams(names);
            fwk::cTcpSocket::MessageNames serverNames = names.GetMessageNames();
            serverNames.release = "SOCKET::RELEASE";
            server->SetMessageNames(serverNames);
            server->SetTlsParams(names.GetTlsParams());
        }
        return StartTlsServer(server, id, error);
    }
    if (profile->GetIp4Address().IsValid()) {
        auto* session = new cHanSession(this, "proxy");
        session->AddRef(); // the map's reference beside the session's own
        m_clientSessions[id] = session;
        session->SetObjectName(id);
        session->SetLogicalNetworkName(kHanNetwork);
        session->SetRemoteAddress(profile->GetIp4Address());
        session->SetWanId(profile->GetWanId());
        session->SetPlainTcp(plainTcp);
        const bool started = StartTlsClient(session, id, error);
        UpdateServing();
        return started;
    }
    error = "invalid HAN profile configuration: " + id;
    Audit(journalIO::kLevelError, "Profile.Modify", error);
    UpdateServing();
    return false;
}

void cHomewardService::OnSessionsHandedOver(homeIO::cHanServer* /*stub*/) {
    Trace("017", 0, "HAN profiles handed over");
    m_profilesHandedOver = true;
    UpdateServing();
}

bool cHomewardService::RemoveSession(homeIO::cHanServer* /*stub*/, const fwk::s_uuid& /*tid*/,
                                     const std::string& id, std::string& error) {
    Trace("013", 0, "Remove Tls-Server '" + id + "'");
    auto server = m_servers.find(id);
    if (server != m_servers.end()) {
        StopTlsServer(server->second, id, error);
        server->second->Release();
        m_servers.erase(server);
        return true;
    }
    auto client = m_clientSessions.find(id);
    if (client != m_clientSessions.end()) {
        client->second->Stop("remove session", false);
        client->second->Release();
        m_clientSessions.erase(client);
        return true;
    }
    error = "Profile '" + id + "' not exists";
    return false;
}

bool cHomewardService::HasNetworkAccess(const std::string& logicalName) const {
    return logicalName == kHanNetwork && m_networkAccess;
}

void cHomewardService::SetFirewallPort(bool open, const std::string& who,
                                       const std::string& network,
                                       const fwk::s_socket_addr& local) {
    // A HAN server listens on every address: its port is the network's all the same.
    // A socket without a port (none yet, or a server on port 0 not listening) has none.
    const bool everyAddress =
        local.GetAddress() == "IP_ADDR_ANY" || local.GetAddress() == "0.0.0.0";
    if (local.GetPort() == 0 || (!local.IsValid() && !everyAddress)) {
        return;
    }
    // Only its own holder gives a port up (a server that could not listen on the port of
    // another one does not close it).
    if (open) {
        m_firewall.Hold(who, network, local.GetPort());
    } else {
        m_firewall.Release(who, local.GetPort());
    }
}

void cHomewardService::OnFirewallFailed(bool open, const std::string& who, unsigned short port,
                                        const std::string& error) {
    const std::string number = std::to_string(port);
    Trace(open ? "015" : "016", 1,
          std::string(open ? "open" : "close") + " firewall port " + number + " failed", error);
    Audit(journalIO::kLevelError, open ? journalIO::kEventHanStart : journalIO::kEventHanStop,
          who + " firewall port " + number + (open ? " not opened: " : " not closed: ") + error);
}

bool cHomewardService::StartTlsServer(fwk::cTcpServerBase* server, const std::string& id,
                                      std::string& error) {
    const std::string name = server->GetPeerInfo("logicalNetworkName");
    if (!HasNetworkAccess(name)) {
        error = "no network access on " + name;
        return false;
    }
    return Listen(server, id, error);
}

bool cHomewardService::Listen(fwk::cTcpServerBase* server, const std::string& id,
                              std::string& error) {
    // The port is the bound one once a server on port 0 listens.
    const auto where = [&] {
        return "Tls-Server '" + id + "' on '" + server->GetLocalAddress().ToString("") + ":" +
               std::to_string(server->GetLocalAddress().GetPort()) + "' [" +
               server->GetPeerInfo("logicalNetworkName") + "]";
    };
    if (server->Listen() != 0) {
        error = where() + " start failed: " + server->ListenError();
        // Told once for each cause, not at every try.
        std::string& known = m_notListening[id];
        const bool news = known != error;
        known = error;
        if (news) {
            Audit(journalIO::kLevelError, journalIO::kEventHanStart, error);
        }
        Trace("011", news ? 1 : 0, error);
        if (!m_listenRetryTimer.IsRunning()) {
            m_listenRetryTimer.Start(m_listenRetryMs, kMsgListenRetry);
        }
        UpdateServing();
        return false;
    }
    m_notListening.erase(id);
    const std::string text = where() + " started";
    Audit(journalIO::kLevelInfo, journalIO::kEventHanStart, text);
    Trace("012", 0, text);
    // Opened once it listens, on the port it listens on (a server of port 0 has its own).
    SetFirewallPort(true, "Tls-Server '" + id + "'", server->GetPeerInfo("logicalNetworkName"),
                    server->GetLocalAddress());
    UpdateServing();
    return true;
}

void cHomewardService::OnListenRetry(fwk::cMsg& msg) {
    if (msg.GetChannel() != nullptr) {
        OnUndefined(msg);
        return;
    }
    m_listenRetryMs = std::min(2 * m_listenRetryMs, kLongestListenRetryMs);
    std::vector<std::string> ids;
    for (const auto& entry : m_notListening) {
        ids.push_back(entry.first);
    }
    std::string error;
    for (const std::string& id : ids) {
        auto server = m_servers.find(id);
        if (server != m_servers.end()) {
            Listen(server->second, id, error);
        }
    }
    if (m_notListening.empty()) {
        m_listenRetryMs = kFirstListenRetryMs;
    }
}

bool cHomewardService::StopTlsServer(fwk::cTcpServerBase* server, const std::string& id,
                                     std::string& /*error*/) {
    if (m_notListening.erase(id) != 0) {
        // A server that is not to listen any more is not waited for.
        if (m_notListening.empty()) {
            m_listenRetryTimer.Stop();
            m_listenRetryMs = kFirstListenRetryMs;
        }
        UpdateServing();
    }
    const std::string text = "Tls-Server '" + id + "' stopped";
    Audit(journalIO::kLevelInfo, journalIO::kEventHanStop, text);
    Trace("010", 0, text);
    const std::string name = server->GetPeerInfo("logicalNetworkName");
    SetFirewallPort(false, "Tls-Server '" + id + "'", name, server->GetLocalAddress());
    server->Close();
    if (name == kHanNetwork && !sysk::GetPersonalizedState() && m_openSessions.empty()) {
        board::SwitchLed(kTlsLed, false);
    }
    return true;
}

bool cHomewardService::StartTlsClient(cHanSession* session, const std::string& id,
                                      std::string& error) {
    const std::string name = session->GetLogicalNetworkName();
    const std::string remote = session->GetRemoteAddress().ToString("") + ":" +
                               std::to_string(session->GetRemoteAddress().GetPort());
    if (!HasNetworkAccess(name)) {
        error = "no network access on " + name;
        Audit(journalIO::kLevelError, journalIO::kEventHanStart,
              "Tls-Client try start '" + id + "' to '" + remote + "' [" + name + "] " + error);
        return false;
    }
    SetFirewallPort(true, "Tls-Client '" + id + "'", name, session->GetLocalAddress());
    Audit(journalIO::kLevelInfo, journalIO::kEventHanStart,
          "Tls-Client '" + id + "' to '" + remote + "' [" + name + "] started");
    session->Connect();
    return true;
}

bool cHomewardService::StopTlsClient(cHanSession* session, const std::string& id,
                                     std::string& /*error*/) {
    const std::string text = "Tls-Client '" + id + "' stopped";
    Audit(journalIO::kLevelInfo, journalIO::kEventHanStop, text);
    Trace("010", 0, text);
    SetFirewallPort(false, "Tls-Client '" + id + "'", session->GetLogicalNetworkName(),
                    session->GetLocalAddress());
    session->Stop("stop session", false);
    return true;
}
