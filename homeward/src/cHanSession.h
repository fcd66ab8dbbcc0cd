#pragma once

#include "IHanSessionProtocol.h"
#include "cSessionSlots.h"

#include "fwk/IGarbageCollectable.h"
#include "fwk/ITlsProtocol.h"
#include "fwk/cData.h"
#include "fwk/cMessageSink.h"
#include "fwk/cTimer.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_socket_addr.h"
#include "kmb/IKmbJobProtocol.h"
#include "kmb/IKmbTierProtocol.h"
#include "wirekit/IHttpTierProtocol.h"

#include <cstdint>
#include <memory>
#include <string>

class cHttpTier;
class cKmbTier;
class cQueuedKmbRequest;

namespace fwk {
class cTcpSocket;
struct cTlsSessionParams;
} // namespace fwk

// One connection between homeward and a HAN peer. "kmb" sessions (accepted by the
// TLS server of a HAN profile) join the socket to an HTTP tier and a resource tier;
// "proxy" sessions (client-mode profiles) pass the bytes to the owner. The session
// serves its socket's TLS layer with the crypto service's random numbers,
// signatures and chain check, and holds the security context the crypto service
// signed for the peer's certificate (one per session, renewed before it expires);
// a request without one is never forwarded, and a refused renewal, or the processor's
// host refusing the context, ends the session.
//
// A server-side session holds itself and ends when it stops; a client session is
// also held by the service's map and reconnects 5000 ms after losing its peer.
//
// A server's peer is written to the audit trail as its own connection (Tls.Connect,
// Tls.Close) from its first request on; a connection that ends without one is only
// counted, per user, by the owner.
class cHanSession : public fwk::IGarbageCollectable,
                    public fwk::cMessageSink,
                    public IKmbTierProtocol,
                    public IHttpTierProtocol,
                    public IKmbJobProtocol,
                    public fwk::ITlsProtocol,
                    public cSessionSlots::IHolder {
public:
    static constexpr unsigned kRestartMs = 5000;

    // `service` must be an IHanSessionProtocol; `protocol` "kmb" or "proxy".
    cHanSession(fwk::cService* service, const std::string& protocol);
    ~cHanSession() override;

    // Server side: adopts the accepted socket of the "TLS-SOCKET::ACCEPT" message.
    void OnTlsClientAccept(fwk::cMsg& msg);
    // Client side: a new socket to the remote address.
    void Connect();
    void Stop(const std::string& reason, bool restart);
    fwk::s_socket_addr GetLocalAddress() const;
    // A resource request to the peer ("kmb" sessions), sent at once while connected,
    // else when the connection comes up; one request at most waits. Its answer, or
    // its refusal ("Session busy for remote request" while one waits), comes to the
    // owner's OnRemoteResourceResponse under `tid`. `objects` (may be null) is borrowed.
    void SendRemoteRequest(const fwk::s_uuid& tid, const std::string& method,
                           const std::string& resource, fwk::s_list_iserialize* objects);
    // Writes the bytes to the peer. A client session without a socket starts a
    // connection first, which takes no bytes yet. True when bytes were written.
    bool SendRawData(const fwk::cData& bytes);

    void SetObjectName(const std::string& name) { m_objectName = name; }
    const std::string& GetObjectName() const { return m_objectName; }
    void SetLogicalNetworkName(const std::string& name) { m_logicalNetworkName = name; }
    const std::string& GetLogicalNetworkName() const { return m_logicalNetworkName; }
    void SetRemoteAddress(const fwk::s_socket_addr& address) { m_remoteAddress = address; }
    const fwk::s_socket_addr& GetRemoteAddress() const { return m_remoteAddress; }
    void SetWanId(const std::string& wanId) { m_wanId = wanId; }
    void SetPlainTcp(bool plain) { m_plainTcp = plain; }
    // Whether the socket is up.
    bool IsConnected() const;
    // The session's context has been refused (its certificate replaced, its user gone):
    // it is never used again, and the connection ends once the answer under way is out.
    void OnContextRefused(const std::string& reason);
    // The peer's address; empty without a socket.
    std::string PeerSource() const;

    // IHolder: connected, with no request under way and no answer owed; Evict ends the
    // connection as a server does to reclaim its slot.
    bool IsIdle() const override;
    void Evict() override;

    std::string ToString() const override;
    void InitMessageMap() override;
    bool ProcessMsg(fwk::cMsg& msg) override;

    // ITlsProtocol
    bool GetRandomNumber(fwk::cData& buffer, unsigned short count) override;
    bool SignHash(const std::string& keyName, const fwk::cData& hash,
                  fwk::cData& signature) override;
    bool ReleaseSecurityContext(const fwk::cData* certs, unsigned int count) override;
    void OnTlsAuthenticationError(const std::string& text) override;

    // IKmbTierProtocol
    bool OnKmbTierResponse(cKmbTier* tier, bool success, const std::string& requestId,
                           unsigned short httpCode, const std::string& content,
                           const std::string& contentType) override;

    // IHttpTierProtocol
    void OnHttpRequest(cHttpTier* tier) override;
    void OnHttpResponse(cHttpTier* tier) override;
    void OnHttpError(cHttpTier* tier, const std::string& text) override;
    int OnRawOut(const fwk::cData& bytes) override;
    void OnHttpClose(cHttpTier* tier) override;

    // IKmbJobProtocol
    bool OnKmbObjectRequest(cKmbJob* job, cHttpRequest* request,
                            fwk::s_list_iserialize* requestObjects,
                            unsigned char fragmentation) override;
    bool OnKmbObjectRequestNext(cKmbJob* job) override;
    bool OnKmbObjectRequestCancel(cKmbJob* job) override;
    bool OnKmbObjectResponse(cKmbJob* job, bool success, unsigned short httpCode,
                             const std::string& content, const std::string& contentType) override;
    bool OnKmbObjectValidate(cKmbJob* job, xmlDoc* doc, std::string& error) override;
    bool OnKmbSendHttpRequest(cKmbJob* job, const fwk::s_uuid& id, const std::string& method,
                              const std::string& resource, const std::string& content,
                              std::string& error, const std::string& contentType) override;
    void OnKmbHttpRequestResult(cKmbJob* job, const fwk::s_uuid& id, bool success,
                                const std::string& reason) override;

    // The TLS parameters of every HAN server and client.
    static void FillTlsParams(fwk::cTcpSocket& socket);

private:
    void OnTlsClientConnect(fwk::cMsg& msg);
    void OnTlsClientClose(fwk::cMsg& msg);
    void OnTlsClientRead(fwk::cMsg& msg);
    void OnTlsClientError(fwk::cMsg& msg);
    void OnSocketRelease(fwk::cMsg& msg);
    void OnRestartTimer(fwk::cMsg& msg);
    void OnCloseTimer(fwk::cMsg& msg);
    // Tells the owner the connection has ended, once, and counts one without a request.
    void EndConnection(const std::string& reason);
    // Whether the connection is written to the audit trail as its own: a client
    // session's always, a server's once it has sent a request.
    bool OwnRecords() const { return m_restart || m_requested; }
    // The peer as traces name and count it: its user, once known, and its address;
    // trusted when the user is an administrator.
    fwk::cTracePeer PeerSubject() const;
    void DropSocket();
    void DropContext();
    // Drops the context and ends the connection in the next turn, `why` traced.
    void EndWithoutContext(const std::string& why);
    void DropQueuedRequest();
    // A context signed by the crypto service for the peer's verified certificate;
    // false with the reason, the context held before kept.
    bool ObtainContext(cryptClient::ICryptClient& crypt, std::string& error);
    void GiveUpSelf();
    void Answer501(const std::string& requestId, const std::string& reason);
    std::string ContextUser() const;
    std::string ContextRole() const;
    void Audit(const std::string& level, const std::string& event, const std::string& text);
    // A refused connection, counted under `user` when the peer is known, else its address.
    void Refused(const std::string& event, const std::string& reason,
                 const std::string& user = std::string());

    std::string m_objectName;
    fwk::cTcpSocket* m_socket = nullptr;
    std::unique_ptr<cHttpTier> m_httpTier;
    std::unique_ptr<cKmbTier> m_kmbTier;
    IHanSessionProtocol* m_owner = nullptr;
    bool m_httpCompression = true;
    bool m_inputBlocked = false;
    std::string m_logicalNetworkName = "han-cls";
    std::string m_wanId;
    fwk::s_socket_addr m_remoteAddress;
    fwk::cTimer m_restartTimer;
    // Ends the connection in the loop turn after the HTTP tier asked for it, so the
    // tiers are never deleted inside their own calls.
    fwk::cTimer m_closeTimer;
    bool m_restart = false;
    bool m_plainTcp = false;
    bool m_holdsSelf = true;
    // Whether the connection came up, and whether its refusal has been counted: a
    // peer not yet known is counted by the owner, not written to the audit trail.
    bool m_connected = false;
    bool m_refusalCounted = false;
    // Whether the owner has let the connection hold its slot, and whether it has sent a
    // request.
    bool m_admitted = false;
    bool m_requested = false;
    secureIO::ccSecurityContext* m_context = nullptr;
    cQueuedKmbRequest* m_queuedRequest = nullptr;
    fwk::cData m_peerCert;            // the peer's verified certificate (DER)
    std::int64_t m_renewContextAtMs = 0; // when the context is asked for again
};
