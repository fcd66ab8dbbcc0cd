/*
 * Carries non-blocking IPv4 TCP connections, plain or TLS, on a service's reactor loop, together
 * with the listener that accepts them. An outgoing socket goes through Open and Connect, an
 * accepted one through Adopt; both meet in OnConnected, which starts TLS if asked. From then on
 * OnEvents moves bytes between the descriptor, the output queue and the owner's messages. Each way
 * of ending runs through Shut, which closes the descriptor and takes the socket off its server's
 * list. Handlers may close or release a socket while its own code is running, so the code holds
 * references and looks at the state again after posting.
 */
#include "fwk/cTcpSocket.h"

#include "cServiceCore.h"
#include "fwk/ITlsProtocol.h"
#include "fwk/cClock.h"
#include "fwk/cMessageSink.h"
#include "fwk/cService.h"
#include "fwk/cTcpServer.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fwk {

namespace {
// Bytes handed to the sink per socket event, so one busy peer cannot hold the loop.
constexpr std::size_t kReadBudget = 256u * 1024;
constexpr std::size_t kChunk = 16u * 1024;

// A plain recv or send result in the TLS layer's terms; an interrupted call counts
// as one that would block (the loop comes back).
long PlainResult(ssize_t result, std::string& error) {
    // Zero passes through unchanged: ReadAvailable takes it as the end of the peer's stream.
    if (result >= 0) {
        return static_cast<long>(result);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return cTlsSession::kWouldBlock;
    }
    error = std::strerror(errno);
    return cTlsSession::kFailed;
}

s_socket_addr FromSockaddr(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return s_socket_addr(text, ntohs(address.sin_port));
}
} // namespace

cTcpSocket::cTcpSocket(cService* service, cMessageTarget* sink) : cChannel(service), m_service(service), m_sink(sink) {}

cTcpSocket::~cTcpSocket() { Shut(false); }

// Also drops a failure of the previous connection that FailLater has not told yet, so that it is
// not reported against the new descriptor.
bool cTcpSocket::Open() {
    m_pendingError.clear();
    Shut(false);
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

// Needs a successful Open first. False means that nothing was started; once the attempt is under
// way the result is true, and even an immediate failure arrives later as an error message.
bool cTcpSocket::Connect(const s_socket_addr& remote) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(remote.GetPort());
    if (m_fd < 0 || m_state != State::Closed || !remote.IsValid() ||
        inet_pton(AF_INET, remote.GetAddress().c_str(), &address.sin_addr) != 1) {
        return false;
    }
    m_remote = remote;
    // Set before Watch, which asks for EPOLLOUT in this state: the end of a non-blocking connect
    // is announced as writability.
    m_state = State::Connecting;
    Watch();
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        FailLater(std::string("connect failed: ") + std::strerror(errno));
        return true;
    }
    ArmDeadline(kConnectTimeoutMs, "connect timeout");
    return true;
}

// Takes over an accepted descriptor. The accept message goes out before OnConnected, so a TLS
// protocol the owner sets in its handler is in place when the session is made. The handler may
// also close the socket, hence the look at m_fd afterwards.
void cTcpSocket::Adopt(cTcpServerBase* server, int fd, const s_socket_addr& remote) {
    m_server = server;
    m_accepted = true;
    m_fd = fd;
    m_remote = remote;
    Watch();
    AddRef();
    cMsg accept;
    Post(m_names.accept, accept);
    if (m_fd >= 0) {
        OnConnected();
    }
    Release();
}

void cTcpSocket::Watch() {
    m_interest = EPOLLIN | (m_state == State::Connecting ? EPOLLOUT : 0u);
    m_watch = m_service->Core().Reactor().Watch(m_fd, m_interest, [this](std::uint32_t events) { OnEvents(events); });
}

void cTcpSocket::OnEvents(std::uint32_t events) {
    // Handlers may drop every other reference to this socket.
    AddRef();
    switch (m_state) {
    case State::Connecting: {
        // Writability alone does not mean success; SO_ERROR holds the outcome of the connect.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            Fail(std::string("connect failed: ") + std::strerror(error));
        } else if ((events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0) {
            OnConnected();
        }
        break;
    }
    case State::Handshake:
        StepHandshake();
        break;
    case State::Connected:
        if ((events & EPOLLOUT) != 0) {
            // The write message marks the queue going from filled to empty. A flush that leaves
            // bytes behind, or one that had nothing to send, tells the owner nothing.
            const bool wasQueued = !m_out.empty();
            if (!Flush()) {
                Fail("write failed");
            } else if (wasQueued && m_out.empty()) {
                cMsg written;
                Post(m_names.write, written);
            }
        }
        // The write handler may have closed the socket, so the state is tested again. Hang-up and
        // error events go to the reader too: bytes that arrived before them are still delivered,
        // and the read itself then reports the end or the error.
        if (m_state == State::Connected && (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) {
            ReadAvailable();
        }
        break;
    case State::Closed:
        break;
    }
    Release();
}

// An accepted socket takes the server's part in TLS, an outgoing one the client's. With TLS the
// connect message waits until StepHandshake has finished.
void cTcpSocket::OnConnected() {
    CancelDeadline();
    if (IsTls()) {
        StartTls(m_server != nullptr);
        return;
    }
    m_state = State::Connected;
    // Drops EPOLLOUT, which a level-triggered watch would report on each turn while the socket is
    // writable.
    UpdateInterest();
    cMsg connect;
    Post(m_names.connect, connect);
}

// A detached protocol wins over everything, then the one set explicitly, and last the sink itself
// if it implements the interface.
ITlsProtocol* cTcpSocket::ResolveProtocol() const {
    if (m_tlsDetached) {
        return nullptr;
    }
    if (m_params.protocol != nullptr) {
        return m_params.protocol;
    }
    return dynamic_cast<ITlsProtocol*>(m_sink);
}

void cTcpSocket::SetTlsProtocol(ITlsProtocol* protocol) {
    m_params.protocol = protocol;
    // Setting null is remembered, or ResolveProtocol would fall back to the sink.
    m_tlsDetached = protocol == nullptr;
    if (m_tls) {
        m_tls->SetProtocol(protocol);
    }
}

void cTcpSocket::StartTls(bool server) {
    std::string error;
    m_tls.reset(m_params.factory(m_fd, server, m_params, error));
    if (!m_tls) {
        Fail("TLS session failed: " + error);
        return;
    }
    m_state = State::Handshake;
    ArmDeadline(m_handshakeTimeoutMs, "TLS handshake timeout");
    // The first step runs at once: a client has to speak first, and no read event would come to
    // start it.
    StepHandshake();
}

void cTcpSocket::StepHandshake() {
    // Resolved anew at each step, so a protocol changed between two steps takes effect.
    m_tls->SetProtocol(ResolveProtocol());
    std::string error;
    // The owner's key operations run inside the handshake and may close the socket:
    // the session and its descriptor then stay until the handshake has returned.
    m_inHandshake = true;
    const long result = m_tls->Handshake(error);
    m_inHandshake = false;
    // Shut ran inside the handshake and parked the session here. Its result no longer matters,
    // since the socket is already closed, so neither a connect nor an error message follows.
    if (m_retiredTls) {
        m_retiredTls.reset();
        ::close(m_retiredFd);
        m_retiredFd = -1;
        return;
    }
    if (result == cTlsSession::kFailed) {
        Fail("TLS handshake failed: " + error);
        return;
    }
    if (result == cTlsSession::kWouldBlock) {
        UpdateInterest();
        return;
    }
    CancelDeadline();
    m_state = State::Connected;
    UpdateInterest();
    cMsg connect;
    Post(m_names.connect, connect);
    // Application data can arrive along with the last handshake bytes and already sit in the
    // session, where no socket event would announce it. The connect handler may have closed the
    // socket, so the state is tested first.
    if (m_state == State::Connected && m_tls->HasPending()) {
        ReadAvailable();
    }
}

// Hands over one read message per chunk until the source is empty, the handler closes the socket
// or the budget is used up: 256 KiB is sixteen full chunks of 16 KiB. Plain bytes left over raise
// another event; decrypted ones need the posted turn at the end. The caller must hold a reference,
// as Fail and Shut may drop the server's.
void cTcpSocket::ReadAvailable() {
    std::size_t taken = 0;
    while (m_state == State::Connected && taken < kReadBudget) {
        unsigned char chunk[kChunk];
        std::string error;
        long got = 0;
        if (m_tls) {
            got = m_tls->Read(chunk, sizeof chunk, error);
        } else {
            got = PlainResult(::recv(m_fd, chunk, sizeof chunk, 0), error);
        }
        if (got == cTlsSession::kWouldBlock) {
            UpdateInterest();
            return;
        }
        if (got == cTlsSession::kFailed) {
            Fail("read failed: " + error);
            return;
        }
        // The peer has ended its stream. The socket is shut before the message, so the handler
        // finds it closed and may open it again; output still queued is dropped.
        if (got == 0) {
            Shut(false);
            cMsg close;
            Post(m_names.close, close);
            return;
        }
        taken += static_cast<std::size_t>(got);
        cMsg read;
        read.AssignObject(new s_data(cData(chunk, static_cast<std::size_t>(got))));
        Post(m_names.read, read);
        // A short plain read has emptied the socket (the watch is level-triggered).
        if (!m_tls && static_cast<std::size_t>(got) < sizeof chunk) {
            UpdateInterest();
            return;
        }
    }
    // Bytes decrypted already are announced by no event: come back for them in the
    // next turn, after the other sockets.
    if (m_state == State::Connected && m_tls && m_tls->HasPending() && !m_readScheduled) {
        // Keeps a single continuation queued, however many events arrive before it runs. The
        // reference keeps the captured pointer valid until then.
        m_readScheduled = true;
        AddRef();
        m_service->Core().Post([this] {
            m_readScheduled = false;
            if (m_state == State::Connected) {
                ReadAvailable();
            }
            Release();
        });
    }
}

// Returns the full size once the bytes are taken, even if some still wait in m_out; 0 when not
// connected, and -1 when the connection has failed. On -1 the socket is already shut, and the
// error message follows in a later turn.
int cTcpSocket::Write(const void* data, std::size_t size) {
    if (m_state != State::Connected) {
        return 0;
    }
    // The limit covers unsent and new bytes together, so a peer that stops reading cannot make the
    // queue grow without end.
    if (m_out.size() + size > kMaxQueued) {
        FailLater("peer does not read");
        return -1;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Appended behind what is still waiting and then flushed from the front, which keeps the bytes
    // in the order of the calls.
    m_out.insert(m_out.end(), bytes, bytes + size);
    if (!Flush()) {
        FailLater("write failed");
        return -1;
    }
    return static_cast<int>(size);
}

// Sends from the front of m_out until it is empty or the socket would block; 40 KiB go out as 16,
// 16 and 8 if each send takes all it is given. On false the queue is left as it was, and both
// callers then shut the socket, which clears it.
bool cTcpSocket::Flush() {
    std::size_t done = 0;
    while (done < m_out.size()) {
        const std::size_t size = std::min(kChunk, m_out.size() - done);
        long sent = 0;
        std::string error;
        if (m_tls) {
            sent = m_tls->Write(m_out.data() + done, size, error);
        } else {
            // MSG_NOSIGNAL turns a write to a closed connection into an error result; otherwise
            // SIGPIPE would by default end the process.
            sent = PlainResult(::send(m_fd, m_out.data() + done, size, MSG_NOSIGNAL), error);
        }
        if (sent == cTlsSession::kWouldBlock) {
            break;
        }
        if (sent < 0) {
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(done));
    UpdateInterest();
    return true;
}

// Keeps EPOLLOUT on while a connect or queued output waits for it and off otherwise, so that an
// idle writable socket does not wake the loop. During the handshake the session decides, since it
// may need to write with m_out empty.
void cTcpSocket::UpdateInterest() {
    if (m_fd < 0) {
        return;
    }
    bool wantWrite = m_state == State::Connecting || !m_out.empty();
    if (m_state == State::Handshake && m_tls) {
        wantWrite = m_tls->WantsWrite();
    }
    const std::uint32_t interest = EPOLLIN | (wantWrite ? EPOLLOUT : 0u);
    if (interest != m_interest) {
        m_interest = interest;
        m_service->Core().Reactor().Modify(m_watch, interest);
    }
}

// A socket has one deadline at a time: arming a new one replaces the old, as when the handshake
// limit follows the connect limit.
void cTcpSocket::ArmDeadline(int ms, const std::string& reason) {
    CancelDeadline();
    m_deadline = m_service->Core().Reactor().Schedule(cClock::MonotonicMs() + ms, [this, reason] {
        // The timer has fired, so its id is forgotten before Fail reaches CancelDeadline through
        // Shut.
        m_deadline = 0;
        AddRef();
        Fail(reason);
        Release();
    });
}

void cTcpSocket::CancelDeadline() {
    if (m_deadline != 0) {
        m_service->Core().Reactor().Cancel(m_deadline);
        m_deadline = 0;
    }
}

// Closes first and tells afterwards, so the error handler sees a closed socket. Clearing the
// pending reason keeps work queued by FailLater from reporting a second time.
void cTcpSocket::Fail(const std::string& reason) {
    m_pendingError.clear();
    // An accepted connection's failure is its peer's doing, and its owner reports it
    // as it sees fit; only our own connections' failures are errors here.
    FWK_TRACE("FWK", "060", m_accepted ? 0 : 1, "socket error: " + reason, ToString());
    Shut(false);
    cMsg error;
    error.AssignObject(new s_string(reason));
    Post(m_names.error, error);
}

void cTcpSocket::FailLater(const std::string& reason) {
    // Told in a later turn: the caller is not ready for messages inside its own call.
    // The reference comes first: leaving the server may drop the last other one.
    AddRef();
    Shut(false);
    // The reason doubles as the mark that a failure is still to be told. Open, Close and Fail
    // clear it, and the queued work then merely gives back its reference.
    m_pendingError = reason;
    m_service->Core().Post([this] {
        if (!m_pendingError.empty()) {
            // Copied because Fail takes a reference and clears m_pendingError before using it;
            // passing the member itself would report an empty reason.
            const std::string reason = m_pendingError;
            Fail(reason);
        }
        Release();
    });
}

void cTcpSocket::Close() {
    // An owner that closes wants no message about the connection any more.
    m_pendingError.clear();
    Shut(true);
}

// May be called in any state and more than once. Unsent output is discarded, not waited for. With
// tellPeer an established TLS session says goodbye first, while its descriptor is still open.
void cTcpSocket::Shut(bool tellPeer) {
    CancelDeadline();
    if (m_fd >= 0) {
        if (tellPeer && m_tls && m_state == State::Connected) {
            m_tls->Bye();
        }
        if (m_watch != 0) {
            // Before the close, because the descriptor's number can be given to another connection
            // right after it.
            m_service->Core().Reactor().Unwatch(m_watch);
            m_watch = 0;
        }
        // The session's own Handshake is still on the stack. Moving it away empties m_tls, so the
        // reset below does not destroy it; StepHandshake frees both when the call returns.
        if (m_inHandshake) {
            m_retiredFd = m_fd;
            m_retiredTls = std::move(m_tls);
        } else {
            ::close(m_fd);
        }
        m_fd = -1;
    }
    m_tls.reset();
    m_state = State::Closed;
    m_out.clear();
    if (m_server != nullptr) {
        // Comes last, since Forget releases the server's reference and may destroy this socket.
        // m_server is cleared first so that a nested Shut does not enter the server again.
        cTcpServerBase* server = m_server;
        m_server = nullptr;
        server->Forget(this);
    }
}

void cTcpSocket::Reclaim() {
    // Told in the next turn, like any failure: the server is in the middle of its accept.
    FailLater("connection slot reclaimed");
}

void cTcpSocket::SendRelease() {
    cMsg release;
    Post(m_names.release, release);
}

// An empty name means that the owner has not asked for this kind of message. The handler may close
// the socket, so callers that go on afterwards test the state again.
void cTcpSocket::Post(const std::string& name, cMsg& msg) {
    if (name.empty()) {
        return;
    }
    msg.SetType(name);
    msg.SetChannel(this);
    // A sink gets it directly; the service (or no sink) through its own message map.
    m_service->Core().DispatchTo(dynamic_cast<cMessageSink*>(m_sink), msg);
}

s_socket_addr cTcpSocket::GetLocalAddress() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return s_socket_addr();
    }
    return FromSockaddr(address);
}

std::string cTcpSocket::ToString() const { return m_remote.GetAddress().empty() ? "" : m_remote.ToString("full"); }

// The listening side.

cTcpServerBase::cTcpServerBase(cService* service, const s_socket_addr& local, cMessageTarget* sink)
    : m_service(service), m_sink(sink), m_local(local) {}

cTcpServerBase::~cTcpServerBase() { Close(); }

// Returns 0 when listening, also if it already was, and otherwise a code for the step that failed:
// -1 address, -2 socket, -3 option, -4 bind, -5 listen. m_listenError holds the text. Clearing
// m_closing lets Forget work again after an earlier Close.
int cTcpServerBase::Listen() {
    m_closing = false;
    if (m_fd >= 0) {
        return 0;
    }
    m_listenError.clear();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_local.GetPort());
    const std::string& host = m_local.GetAddress();
    if (host == "IP_ADDR_ANY" || host.empty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        m_listenError = "address '" + host + "' is no IPv4 address";
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_listenError = std::string("socket: ") + std::strerror(errno);
        return -2;
    }
    const int one = 1;
    int result = 0;
    // Lets the port be bound again while connections of an earlier listener linger in TIME_WAIT.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        result = -3;
        m_listenError = std::string("setsockopt: ") + std::strerror(errno);
    } else if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        result = -4;
        m_listenError = std::string("bind: ") + std::strerror(errno);
    } else if (::listen(fd, 5) != 0) {
        result = -5;
        m_listenError = std::string("listen: ") + std::strerror(errno);
    }
    if (result != 0) {
        ::close(fd);
        return result;
    }
    m_fd = fd;
    m_watch = m_service->Core().Reactor().Watch(m_fd, EPOLLIN, [this](std::uint32_t) { Accept(); });
    return 0;
}

// Handlers called from here may close or release the server: the reference keeps it alive, and the
// loop tests m_fd before each accept.
void cTcpServerBase::Accept() {
    AddRef();
    // A few per event, so a flood of connections cannot hold the loop.
    for (int i = 0; i < 16 && m_fd >= 0; ++i) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the pending connection stays queued and would wake
                // the loop at once again; listen again a little later.
                FWK_TRACE("FWK", "061", 1, std::string("accept failed: ") + std::strerror(errno), m_objectName);
                m_service->Core().Reactor().Unwatch(m_watch);
                // During the pause m_watch holds the timer's id instead of a watch's;
                // m_pausedAccept tells StopWatching which of the two to cancel.
                m_watch = m_service->Core().Reactor().Schedule(cClock::MonotonicMs() + 100, [this] {
                    m_pausedAccept = false;
                    m_watch = m_service->Core().Reactor().Watch(m_fd, EPOLLIN, [this](std::uint32_t) { Accept(); });
                });
                m_pausedAccept = true;
            }
            break;
        }
        const s_socket_addr remote = FromSockaddr(address);
        std::string refusal;
        if (!MakeRoom(remote.GetAddress(), refusal)) {
            ::close(fd);
            if (m_refused) {
                m_refused(remote, refusal);
            } else {
                FWK_TRACE("FWK", "062", 1, "connection refused: " + refusal, m_objectName);
            }
            continue;
        }
        cTcpSocket* socket = MakeSocket(m_service, m_sink);
        socket->SetTlsParams(m_params);
        socket->SetMessageNames(m_names);
        if (m_handshakeTimeoutMs > 0) {
            socket->SetHandshakeTimeoutMs(m_handshakeTimeoutMs);
        }
        // Listed before Adopt, because a connection that fails in there is taken off again by
        // Forget. The list's reference is given back by Forget or by Close, so the socket is not
        // touched after Adopt.
        m_sockets.push_back(socket);
        socket->Adopt(this, fd, remote);
    }
    Release();
}

bool cTcpServerBase::MakeRoom(const std::string& source, std::string& refusal) {
    if (!SourceFull(source) && !Full()) {
        return true;
    }
    // Decides whose slot can help: when the source is at its own limit, closing another source's
    // connection would gain nothing.
    const bool ofSource = SourceFull(source);
    // A peer still in its handshake has proven nothing: its slot goes first. Taken from
    // the source holding the most, so that one flooding source cannot take the slot of
    // a peer with a single connection under way.
    if (!ReclaimPending(source, ofSource) && m_reclaim) {
        // Every peer has proven itself: the owner knows which of them may go.
        m_reclaim(source, ofSource);
    }
    // Counted again, because a reclaimed socket leaves m_sockets at once; just its error message
    // waits for a later turn.
    if (!SourceFull(source) && !Full()) {
        return true;
    }
    refusal = SourceFull(source) ? "too many connections from " + source : "too many connections";
    return false;
}

// Counts by address without the port, so all connections of one host share the limit. A limit of 0
// means none; with 3, the fourth connection finds the source full.
bool cTcpServerBase::SourceFull(const std::string& source) const {
    if (m_maxPerSource == 0) {
        return false;
    }
    std::size_t fromSource = 0;
    for (const cTcpSocket* socket : m_sockets) {
        fromSource += socket->GetRemoteAddress().GetAddress() == source ? 1 : 0;
    }
    return fromSource >= m_maxPerSource;
}

// Closes one connection that is still pending and returns false if there is none to take. With one
// pending from source A and four from B, a full server gives up B's oldest; on a tie the address
// that sorts first loses.
bool cTcpServerBase::ReclaimPending(const std::string& source, bool ofSource) {
    std::map<std::string, std::size_t> pending;
    for (const cTcpSocket* socket : m_sockets) {
        if (socket->IsPending()) {
            ++pending[socket->GetRemoteAddress().GetAddress()];
        }
    }
    std::string victim = ofSource ? source : std::string();
    if (!ofSource) {
        std::size_t most = 0;
        for (const auto& [address, count] : pending) {
            if (count > most) {
                most = count;
                victim = address;
            }
        }
    }
    if (pending.count(victim) == 0) {
        return false;
    }
    // The list is in accept order: the first of the source is its oldest.
    for (cTcpSocket* socket : m_sockets) {
        if (socket->IsPending() && socket->GetRemoteAddress().GetAddress() == victim) {
            // Takes the socket out of m_sockets through Shut and Forget, which invalidates the
            // loop's iterator, so the loop must end here.
            socket->Reclaim();
            return true;
        }
    }
    return false;
}

// Called by a socket's Shut. While the server closes it does nothing, since Close has taken the
// list and releases the sockets itself. The entry is erased before the release, which may destroy
// the socket.
void cTcpServerBase::Forget(cTcpSocket* socket) {
    if (m_closing) {
        return;
    }
    for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        if (*it == socket) {
            m_sockets.erase(it);
            socket->Unlink();
            socket->Release();
            return;
        }
    }
}

void cTcpServerBase::Close() {
    m_closing = true;
    StopWatching();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    std::list<cTcpSocket*> sockets;
    // Handlers run by SendRelease may come back to this server; they find an empty list and not
    // one that is being walked.
    sockets.swap(m_sockets);
    for (cTcpSocket* socket : sockets) {
        socket->Unlink();
        socket->Close();
        socket->SendRelease();
        socket->Release();
    }
}

void cTcpServerBase::StopWatching() {
    if (m_pausedAccept) {
        m_service->Core().Reactor().Cancel(m_watch);
    } else if (m_watch != 0) {
        m_service->Core().Reactor().Unwatch(m_watch);
    }
    m_watch = 0;
    m_pausedAccept = false;
}

// Keeps the configured host but takes the port from the kernel while listening, so a server set up
// with port 0 reports the one it was given.
s_socket_addr cTcpServerBase::GetLocalAddress() const {
    s_socket_addr local = m_local;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (m_fd >= 0 && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        local.SetPort(ntohs(address.sin_port));
    }
    return local;
}

std::string cTcpServerBase::GetPeerInfo(const std::string& key) const {
    auto it = m_peerInfo.find(key);
    return it == m_peerInfo.end() ? std::string() : it->second;
}

} // namespace fwk
