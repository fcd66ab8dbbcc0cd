#pragma once

#include "fwk/cChannel.h"
#include "fwk/cData.h"
#include "fwk/cTlsSession.h"
#include "fwk/s_socket_addr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fwk {

class cMessageTarget;
class cService;
class cTcpServerBase;
class ITlsProtocol;

// A TCP connection in the message loop, non-blocking, optionally under TLS. Its
// events arrive as messages at its sink: a message sink, or the service (or null)
// for the service's own message map; the socket is each message's channel. They
// are: connect (after the handshake under TLS), read (the bytes as an s_data
// payload), write (a backlog of bytes has gone out), close (the peer ended), error
// (the reason as an s_string payload; the socket is closed), release (its server
// went away). A name left empty sends no message.
//
// Reference counted like every channel: its maker holds the first reference.
// Every wait is bounded: connecting, the TLS handshake and a peer that does not
// read end in an error.
class cTcpSocket : public cChannel {
public:
    struct MessageNames {
        std::string accept = "SOCKET::ACCEPT";
        std::string connect = "SOCKET::CONNECT";
        std::string close = "SOCKET::CLOSE";
        std::string read = "SOCKET::READ";
        std::string write = "SOCKET::WRITE";
        std::string error = "SOCKET::ERROR";
        std::string release = "SOCKET::RELEASE";
    };

    // Bounds of the waits and of the bytes queued for a peer.
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kHandshakeTimeoutMs = 10000;
    static constexpr std::size_t kMaxQueued = 4u * 1024 * 1024;

    cTcpSocket(cService* service, cMessageTarget* sink);
    ~cTcpSocket() override;

    // A new IPv4 stream socket; false when the system refuses one.
    bool Open();
    // Starts connecting; the outcome arrives as connect or error. False when it
    // cannot even start (no socket open, an invalid address).
    bool Connect(const s_socket_addr& remote);
    // Queues bytes for the peer: the count taken, 0 while not connected, below 0
    // when the socket fails (a peer that leaves more than kMaxQueued unread).
    int Write(const void* data, std::size_t size);
    int Write(const cData& data) { return Write(data.Data(), data.Size()); }
    // Ends the connection without a message; under TLS the peer is told first. An
    // accepted socket leaves its server, which drops its reference: a caller without
    // a reference of its own must not use the socket afterwards.
    void Close();
    bool IsConnected() const { return m_state == State::Connected; }
    // Whether the socket never got past its TLS handshake (or its connect): the peer
    // is not known yet.
    bool IsPending() const { return m_state == State::Connecting || m_state == State::Handshake; }
    // The deadline of the TLS handshake, kHandshakeTimeoutMs unless set before it starts.
    void SetHandshakeTimeoutMs(int ms) { m_handshakeTimeoutMs = ms; }

    s_socket_addr GetLocalAddress() const;
    s_socket_addr GetRemoteAddress() const { return m_remote; }
    // "address:port" of the peer; empty without one.
    std::string ToString() const;

    void SetSink(cMessageTarget* sink) { m_sink = sink; }
    cMessageTarget* GetSink() const { return m_sink; }
    void SetMessageNames(const MessageNames& names) { m_names = names; }
    const MessageNames& GetMessageNames() const { return m_names; }
    void SetTlsParams(const cTlsSession::Params& params) { m_params = params; }
    const cTlsSession::Params& GetTlsParams() const { return m_params; }
    // The key operations for this socket's TLS layer. Without any, the layer asks the
    // sink when it implements them. Null detaches the owner: the layer calls neither
    // it nor the sink any more and refuses any further handshake.
    void SetTlsProtocol(ITlsProtocol* protocol);
    bool IsTls() const { return m_params.factory != nullptr; }

    // The server that accepted this socket, or null.
    cTcpServerBase* GetServer() const { return m_server; }

    // Framework side: a socket its server has accepted, and the end of that link.
    void Adopt(cTcpServerBase* server, int fd, const s_socket_addr& remote);
    void Unlink() { m_server = nullptr; }
    // Sends the release message (the server closes).
    void SendRelease();
    // The server needs the slot: the socket fails ("connection slot reclaimed") and
    // leaves its server at once; its owner is told in the next turn.
    void Reclaim();

private:
    enum class State { Closed, Connecting, Handshake, Connected };

    void Watch();
    void OnEvents(std::uint32_t events);
    void OnConnected();
    void StartTls(bool server);
    void StepHandshake();
    void ReadAvailable();
    bool Flush();
    void UpdateInterest();
    void ArmDeadline(int ms, const std::string& reason);
    void CancelDeadline();
    ITlsProtocol* ResolveProtocol() const;
    void Fail(const std::string& reason);
    void FailLater(const std::string& reason);
    void Shut(bool tellPeer);
    void Post(const std::string& name, cMsg& msg);

    cService* m_service;
    cMessageTarget* m_sink;
    cTcpServerBase* m_server = nullptr;
    bool m_accepted = false; // made by a server for its peer
    MessageNames m_names;
    cTlsSession::Params m_params;
    bool m_tlsDetached = false;
    std::unique_ptr<cTlsSession> m_tls;
    // A session closed from inside its own handshake, with its descriptor.
    bool m_inHandshake = false;
    std::unique_ptr<cTlsSession> m_retiredTls;
    int m_retiredFd = -1;
    State m_state = State::Closed;
    int m_handshakeTimeoutMs = kHandshakeTimeoutMs;
    int m_fd = -1;
    std::uint64_t m_watch = 0;
    std::uint32_t m_interest = 0;
    std::uint64_t m_deadline = 0;
    bool m_readScheduled = false;
    std::string m_pendingError; // a failure inside an owner's call, told in the next turn
    s_socket_addr m_remote;
    std::vector<unsigned char> m_out;
};

} // namespace fwk
