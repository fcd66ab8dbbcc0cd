#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cTcpSocket.h"
#include "fwk/s_socket_addr.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

namespace fwk {

class cMessageTarget;
class cService;

// A listening TCP socket in the message loop. Every accepted connection becomes a
// socket of the server's socket class on the same service and sink, linked back to
// the server, with a copy of the server's TLS parameters and message names; the
// accept message (the new socket as its channel) goes to the sink, then a TLS
// socket starts its handshake. The server holds one reference on each accepted
// socket until it goes away.
//
// The local address "IP_ADDR_ANY" (or "0.0.0.0") listens on every interface.
class cTcpServerBase : public IGarbageCollectable {
public:
    // Accepted sockets alive at once. When they are all taken, or a source address has
    // its bound, a new connection takes the slot of one still in its handshake: the
    // oldest of the source holding the most such ones (of its own source, when it is
    // the source that is full). Without such a one the owner may free a slot (see
    // SetReclaimHandler); otherwise the new connection is closed at once.
    static constexpr std::size_t kMaxSockets = 64;

    // Called for each connection closed at once, with the reason, in place of an
    // error trace: the owner counts and reports them as it sees fit.
    using RefusedHandler = std::function<void(const s_socket_addr& remote, const std::string& reason)>;
    // Called when a connection from `source` finds no slot and none is pending: the
    // owner may end one of this server's established connections (cTcpSocket::Reclaim),
    // one of `source` when `ofSource` (the source has its bound), to make room.
    using ReclaimHandler = std::function<void(const std::string& source, bool ofSource)>;

    cTcpServerBase(cService* service, const s_socket_addr& local, cMessageTarget* sink);
    ~cTcpServerBase() override;
    cTcpServerBase(const cTcpServerBase&) = delete;
    cTcpServerBase& operator=(const cTcpServerBase&) = delete;

    // 0 when listening, otherwise the failing step's (negative) result; the step and the
    // system's reason are then ListenError()'s ("bind: Address already in use").
    int Listen();
    const std::string& ListenError() const { return m_listenError; }
    // Closes every accepted socket (each gets the release message) and stops listening.
    void Close();
    bool IsListening() const { return m_fd >= 0; }

    // The configured address; the port is the bound one once listening on port 0.
    s_socket_addr GetLocalAddress() const;
    const std::string& GetObjectName() const { return m_objectName; }
    void SetObjectName(const std::string& name) { m_objectName = name; }
    void SetPeerInfo(const std::string& key, const std::string& value) { m_peerInfo[key] = value; }
    // The value of `key`, empty when absent.
    std::string GetPeerInfo(const std::string& key) const;
    void SetMessageNames(const cTcpSocket::MessageNames& names) { m_names = names; }
    const cTcpSocket::MessageNames& GetMessageNames() const { return m_names; }
    void SetTlsParams(const cTlsSession::Params& params) { m_params = params; }
    const cTlsSession::Params& GetTlsParams() const { return m_params; }
    const std::list<cTcpSocket*>& GetSockets() const { return m_sockets; }
    // Accepted sockets one source address may hold at once; 0 (the default) for no bound.
    void SetMaxPerSource(std::size_t count) { m_maxPerSource = count; }
    // The TLS handshake deadline of accepted sockets; 0 keeps the socket's own.
    void SetHandshakeTimeoutMs(int ms) { m_handshakeTimeoutMs = ms; }
    void SetRefusedHandler(RefusedHandler handler) { m_refused = std::move(handler); }
    void SetReclaimHandler(ReclaimHandler handler) { m_reclaim = std::move(handler); }

    // Framework side: an accepted socket that has gone.
    void Forget(cTcpSocket* socket);

protected:
    virtual cTcpSocket* MakeSocket(cService* service, cMessageTarget* sink) = 0;

private:
    void Accept();
    // Whether a connection from `source` may be taken, reclaiming a slot when that
    // makes room; false with the refusal otherwise.
    bool MakeRoom(const std::string& source, std::string& refusal);
    // Whether `source` has its bound, and whether every slot is taken.
    bool SourceFull(const std::string& source) const;
    bool Full() const { return m_sockets.size() >= kMaxSockets; }
    // Reclaims a slot still in its handshake, of `source` when `ofSource`, else of the
    // source holding the most; false when there is none.
    bool ReclaimPending(const std::string& source, bool ofSource);
    void StopWatching();

    cService* m_service;
    cMessageTarget* m_sink;
    s_socket_addr m_local;
    std::string m_objectName = "cTcpServer";
    std::map<std::string, std::string> m_peerInfo;
    cTcpSocket::MessageNames m_names;
    cTlsSession::Params m_params;
    std::list<cTcpSocket*> m_sockets;
    std::size_t m_maxPerSource = 0;
    int m_handshakeTimeoutMs = 0;
    RefusedHandler m_refused;
    ReclaimHandler m_reclaim;
    bool m_closing = false;
    int m_fd = -1;
    std::string m_listenError;
    // The descriptor's watch, or while accepting pauses (no descriptors left) the
    // timer that resumes it.
    std::uint64_t m_watch = 0;
    bool m_pausedAccept = false;
};

template <typename T> class cTcpServer : public cTcpServerBase {
public:
    cTcpServer(cService* service, const s_socket_addr& local, cMessageTarget* sink)
        : cTcpServerBase(service, local, sink) {}

protected:
    cTcpSocket* MakeSocket(cService* service, cMessageTarget* sink) override { return new T(service, sink); }
};

} // namespace fwk
