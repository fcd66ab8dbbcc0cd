#pragma once

#include "IHanSessionProtocol.h"
#include "IHomewardClients.h"
#include "cConnectionTally.h"
#include "cFirewallPorts.h"
#include "cSessionSlots.h"

#include "fwk/cScmService.h"
#include "fwk/cTimer.h"
#include "homeio/IHanServerProtocol.h"
#include "homeio/cHanServer.h"
#include "journalio/ILogClientProtocol.h"
#include "kmb/IKmbClientProtocol.h"
#include "kmb/cKmbRights.h"
#include "linkio/ILinkClientProtocol.h"
#include "secureio/ICryptClientProtocol.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace fwk {
class cTcpServerBase;
}

// The HAN manager: each HAN profile the processor's host pushes becomes a TLS server
// (its connections get "kmb" sessions) or a TLS client session; every resource
// request of a session goes to the resource processor, and its answer back.
class cHomewardService : public fwk::cScmService,
                         public kmb::IKmbClientProtocol,
                         public cryptClient::ICryptClientProtocol,
                         public linkClient::ILinkClientProtocol,
                         public logClient::ILogClientProtocol,
                         public homeIO::IHanServerProtocol,
                         public IHanSessionProtocol {
public:
    // Without `clients` the service runs with the box's bus clients (cHomewardClients);
    // given ones stay the caller's.
    explicit cHomewardService(IHomewardClients* clients = nullptr);
    ~cHomewardService() override;

    // Serves until the exit, then ends it (FinishExit).
    int Run() override;
    // The end of an exit: waits a bounded time for the network service's answers to the
    // firewall closes the exit asked, then stops the network and log clients.
    void FinishExit();
    void InitMessageMap() override;
    void OnServiceRegistered() override;
    void OnAliveRequest() override;
    void OnRunLevel(int level, bool preStatus, const std::string& argument) override;
    void OnSystemInfoRequest(const fwk::s_uuid& tid, const std::string& kind,
                             fwk::s_map_string_string& info) override;

    // IHanServerProtocol
    void OnConnect(homeIO::cHanServer*) override {}
    void OnClose(homeIO::cHanServer*) override {}
    void OnError(homeIO::cHanServer*, const std::string&) override {}
    bool SetSession(homeIO::cHanServer* stub, const fwk::s_uuid& tid,
                    homeIO::ccHanProfile* profile, std::string& error) override;
    bool RemoveSession(homeIO::cHanServer* stub, const fwk::s_uuid& tid,
                       const std::string& profileId, std::string& error) override;
    void OnSessionsHandedOver(homeIO::cHanServer* stub) override;

    // IKmbClientProtocol
    void OnKmbClientConnected(kmb::cKmbClient* client) override;
    void OnKmbClientClosed(kmb::cKmbClient* client) override;
    void OnKmbClientError(kmb::cKmbClient* client, const std::string& text) override;
    void OnCommunicationError(kmb::cKmbClient* client, const fwk::s_uuid& tid,
                              const std::string& text) override;
    void OnProcessResourceResponse(kmb::cKmbClient* client, const fwk::s_uuid& tid, bool success,
                                   bool moreDataAvailable, const std::string& reason,
                                   fwk::s_list_iserialize* objects) override;
    void OnProcessRemoteRecource(kmb::cKmbClient* client, const fwk::s_uuid& tid,
                                 const std::string& profileId, const std::string& method,
                                 const std::string& resource,
                                 fwk::s_list_iserialize* objects) override;

    // ICryptClientProtocol
    std::string GetDeviceId() override;
    void OnConnect(cryptClient::cCryptClient* client) override;
    void OnClose(cryptClient::cCryptClient* client) override;
    void OnError(cryptClient::cCryptClient* client, const std::string& error) override;
    void OnSecurityContextError(cryptClient::cCryptClient* client,
                                secureIO::ccSecurityContext* context,
                                const std::string& error) override;
    void OnSignedSecurityContext(cryptClient::cCryptClient* client,
                                 secureIO::ccSecurityContext* context) override;
    void OnWakeUpSignaturVerified(cryptClient::cCryptClient* client, bool verified,
                                  fwk::cObject* tag) override;
    void OnCertificateGenerated(cryptClient::cCryptClient* client, const fwk::s_uuid& tid,
                                fwk::cObject* tag, const std::string& error,
                                secureIO::ccCertificateGenerateRes* result) override;
    void OnSmGzCsrGenerated(cryptClient::cCryptClient*, const fwk::s_uuid&, fwk::cObject*,
                            const std::string&, secureIO::ccSmCsr*) override {}
    void OnSmGzCertImported(cryptClient::cCryptClient*, const fwk::s_uuid&, fwk::cObject*,
                            const std::string&) override {}
    void OnSmIConfigImported(cryptClient::cCryptClient*, const fwk::s_uuid&, fwk::cObject*,
                             fwk::s_list_iserialize*, const std::string&) override {}
    void OnSmChallengeGenerated(cryptClient::cCryptClient*, const fwk::s_uuid&, fwk::cObject*,
                                const std::string&, fwk::s_data*) override {}
    void OnSmBzCsrGenerated(cryptClient::cCryptClient*, const fwk::s_uuid&, fwk::cObject*,
                            const std::string&, secureIO::ccSmCsr*) override {}
    void OnSmBzCertImported(cryptClient::cCryptClient*, const fwk::s_uuid&, fwk::cObject*,
                            const std::string&) override {}

    // IHanSessionProtocol
    void OnSessionConnected(cHanSession* session) override;
    void OnSessionClosed(cHanSession* session) override;
    bool AdmitSession(cHanSession* session, const std::string& user, const std::string& role,
                      const std::string& source, std::string& refusal) override;
    bool OnObjectRequest(cHanSession* session, const fwk::s_uuid& tid, cHttpRequest* request,
                         fwk::s_list_iserialize* objects, secureIO::ccSecurityContext* context,
                         unsigned char fragmentation) override;
    bool OnObjectRequestNext(cHanSession* session, const fwk::s_uuid& tid) override;
    bool OnObjectRequestCancel(cHanSession* session, const fwk::s_uuid& tid) override;
    bool OnRemoteResourceResponse(cHanSession* session, const fwk::s_uuid& tid, bool success,
                                  const std::string& reason) override;
    bool MayRequest(cHanSession* session, const std::string& role, const std::string& verb,
                    const std::string& resource, const std::string& method) override;
    bool ValidateXsd(cHanSession* session, xmlDoc* doc, std::string& error) override;
    cryptClient::ICryptClient* GetCryptClient(cHanSession* session) override;
    void OnConnectionRefused(cHanSession* session, const std::string& event,
                             const std::string& user, const std::string& source,
                             const std::string& reason) override;
    void OnConnectionUnused(cHanSession* session, const std::string& user, const std::string& role,
                            const std::string& reason) override;
    void OnConnectionRecord(cHanSession* session, const std::string& level,
                            const std::string& event, const std::string& user,
                            const std::string& role, const std::string& text) override;
    void OnProxyData(cHanSession* session, const std::string& wanId,
                     const fwk::cData& bytes) override;

    // ILinkClientProtocol
    void OnConnect(linkClient::cLinkClient* client) override;
    void OnClose(linkClient::cLinkClient* client) override;
    void OnError(linkClient::cLinkClient* client, const std::string& text) override;
    void OnInterfaceUp(linkClient::cLinkClient* client, const std::string& logicalName,
                       const fwk::s_socket_addr& ip4,
                       const fwk::s_map_string_string& stats) override;
    void OnInterfaceDown(linkClient::cLinkClient* client, const std::string& logicalName) override;
    void OnFirewallAnswer(linkClient::cLinkClient* client, const fwk::s_uuid& tid,
                          const std::string& error) override;

    // ILogClientProtocol
    void OnConnect(logClient::cLogClient* client) override;
    void OnClose(logClient::cLogClient* client) override;
    void OnError(logClient::cLogClient* client, const std::string& text) override;

    bool StartTlsServer(fwk::cTcpServerBase* server, const std::string& id, std::string& error);
    bool StopTlsServer(fwk::cTcpServerBase* server, const std::string& id, std::string& error);
    bool StartTlsClient(cHanSession* session, const std::string& id, std::string& error);
    bool StopTlsClient(cHanSession* session, const std::string& id, std::string& error);
    bool HasNetworkAccess(const std::string& logicalName) const;

private:
    void OnUndefined(fwk::cMsg& msg);
    void OnExit(fwk::cMsg& msg);
    void OnTlsSocketAccept(fwk::cMsg& msg);
    void OnSystemTimeChanged(fwk::cMsg& msg);
    void ConfirmOnFirstConnect(IHomewardClients::Client client, int level);
    void Audit(const std::string& level, const std::string& event, const std::string& text);
    // Wants a HAN socket's port open in the firewall of its network, or no longer, for
    // `who` (the profile's server or client); a socket bound to every address counts as
    // one bound to a single address (cFirewallPorts asks the network service).
    void SetFirewallPort(bool open, const std::string& who, const std::string& network,
                         const fwk::s_socket_addr& local);
    // A firewall request that failed: traced and audited under its holder.
    void OnFirewallFailed(bool open, const std::string& who, unsigned short port,
                          const std::string& error);
    // Listens with a profile's server; one that cannot is named with its cause and
    // tried again until it listens.
    bool Listen(fwk::cTcpServerBase* server, const std::string& id, std::string& error);
    void OnListenRetry(fwk::cMsg& msg);
    // Confirms the last run level once the processor's host has handed the profiles over
    // and every server configured to listen does, and fails it (again) while one does not.
    void UpdateServing();
    std::string NotListeningText() const;
    void OnListenDue(fwk::cMsg& msg);
    void EndProfile(const std::string& id);

    std::unique_ptr<IHomewardClients> m_ownClients;
    IHomewardClients* m_clients = nullptr;
    homeIO::cHanServer m_hanServer;
    cConnectionTally m_tally;
    cSessionSlots m_slots;
    // The sessions whose connection is up: LED 3 is on while there is one.
    std::set<cHanSession*> m_openSessions;
    kmb::cKmbRights m_rights;
    std::map<std::string, fwk::cTcpServerBase*> m_servers;
    std::map<std::string, cHanSession*> m_clientSessions;
    cFirewallPorts m_firewall;
    bool m_networkAccess = true;
    // Whether TLS may be left off for a profile described "tcp": a local property,
    // never set from the HAN side.
    bool m_plainTcpAllowed = false;
    // The last run level: not asked yet, waiting for the servers configured to listen,
    // failed while one does not (confirmed again once all do), or confirmed.
    enum class Serving { NotAsked, Asked, Failed, Confirmed } m_serving = Serving::NotAsked;
    fwk::cTimer m_listenTimer{this, false};
    // The servers configured to listen that cannot, by profile id, with why; each is
    // tried again after a pause that grows.
    std::map<std::string, std::string> m_notListening;
    // Whether the processor's host has said it has handed every HAN profile over: only
    // then is it known which servers are to listen.
    bool m_profilesHandedOver = false;
    fwk::cTimer m_listenRetryTimer{this, false};
    static constexpr unsigned kFirstListenRetryMs = 1000;
    static constexpr char kMsgListenRetry[] = "HOMEWARD::LISTEN-RETRY";
    static constexpr int kTlsLed = 3;
    unsigned m_listenRetryMs = kFirstListenRetryMs;
};
