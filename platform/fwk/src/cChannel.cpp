#include "fwk/cChannel.h"

#include "cServiceCore.h"
#include "fwk/cBusKey.h"
#include "fwk/cClock.h"
#include "fwk/cMsg.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_data.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fwk {

namespace {
// A peer that leaves this much unread is not reading: its channel is closed rather
// than letting the queue grow without bound.
constexpr std::size_t kMaxQueued = 64u * 1024 * 1024;
// Most messages are a few hundred bytes; this much is kept within the sizes that
// malloc's per-thread cache serves.
constexpr std::size_t kUsualFrame = 1000;
const char kHello[] = "FWK::HELLO";
const char kChallenge[] = "FWK::CHALLENGE";
const char kWelcome[] = "FWK::WELCOME";
const char kRefused[] = "FWK::REFUSED";
// A receive buffer larger than this is given back once its frames are handled rather
// than kept for the connection's life.
constexpr std::size_t kKeptCapacity = 4 * cChannel::kFreeBytes;
// After a frame or buffer this large the heap it used goes back to the system at once:
// the allocator would keep the pages for its own reuse, and a peer could leave the
// service holding the largest frames' worth long after their connections ended.
constexpr std::size_t kTrimAfterBytes = 1024 * 1024;

// Frees a receive buffer; true when it was large enough for its pages to go back to
// the system (malloc_trim), which the caller does once it has dropped the rest.
bool FreeInput(std::vector<unsigned char>& in) {
    const bool large = in.capacity() > kTrimAfterBytes;
    std::vector<unsigned char>().swap(in);
    return large;
}

unsigned short PortOf(const std::string& sap) {
    s_socket_addr address;
    return address.InitFromString(sap) ? address.GetPort() : 0;
}

bool IsHandshake(const cMsg& msg) {
    return msg == kHello || msg == kChallenge || msg == kWelcome || msg == kRefused;
}
} // namespace

cChannel::cChannel(cService* service, cServiceClient* client, int fd, unsigned short port)
    : m_service(service), m_client(client), m_clientSide(client != nullptr), m_fd(fd), m_port(port),
      m_stage(m_clientSide ? Stage::kChallenge : Stage::kHello) {
    m_watch = m_service->Core().Reactor().Watch(m_fd, EPOLLIN, [this](std::uint32_t events) { OnEvents(events); });
    SetDeadline(kHelloTimeoutMs, m_clientSide ? "no welcome in time" : "no hello in time");
}

cChannel::cChannel(cService* service)
    : m_service(service), m_client(nullptr), m_clientSide(false), m_fd(-1), m_port(0), m_stage(Stage::kHello) {}

cChannel::~cChannel() {
    CancelDeadline();
    Refund();
    if (m_fd >= 0) {
        m_service->Core().Reactor().Unwatch(m_watch);
        ::close(m_fd);
    }
}

cChannel* cChannel::Accept(cService* service, int fd) {
    auto* channel = new cChannel(service, nullptr, fd, service->Core().Port());
    // The service speaks first: the client's proof must name this fresh nonce, so no
    // proof seen elsewhere opens this channel.
    channel->m_serviceNonce = cBusKey::Nonce();
    cMsg challenge(kChallenge);
    challenge.AssignObject(new s_data(channel->m_serviceNonce));
    channel->Write(challenge);
    return channel;
}

cChannel* cChannel::Connect(cService* service, cServiceClient* client, int fd) {
    return new cChannel(service, client, fd, PortOf(client->GetSap()));
}

int cChannel::Send(cMsg& msg) {
    if (m_stage != Stage::kOpen) {
        return -1;
    }
    return Write(msg);
}

int cChannel::Write(cMsg& msg) {
    if (m_fd < 0) {
        return -1;
    }
    cSerializeBuffer body;
    // Room for a usual message at once, not one step per doubling of a few hundred bytes.
    body.Reserve(kUsualFrame);
    const bool written = msg.Serialize(body) && body.Size() <= kMaxFrame;
    if (!written) {
        FWK_TRACE("FWK", "040", 1, "message cannot be sent: " + msg.GetType(), "");
        if (m_clientSide) {
            return -1; // the caller learns it from the result
        }
        // A peer waiting for this answer must still hear of it: it goes out without
        // payload and context, carrying why, and the sender learns of the failure.
        cMsg bare(msg.GetType());
        bare.SetTid(msg.GetTid());
        bare.SetTag(msg.GetTag());
        bare.SetErrorText(kPayloadNotWritten);
        body.Clear();
        if (!bare.Serialize(body) || body.Size() > kMaxFrame) {
            return -1;
        }
    }
    if (m_out.size() + body.Size() > kMaxQueued) {
        CloseWithReason("peer does not read");
        return -1;
    }
    cSerializeBuffer frame;
    frame.WriteInt(static_cast<std::uint32_t>(body.Size()));
    m_out.insert(m_out.end(), frame.Data(), frame.Data() + frame.Size());
    m_out.insert(m_out.end(), body.Data(), body.Data() + body.Size());
    if (!IsHandshake(msg)) {
        m_service->Core().Observe(msg, true);
    }
    if (!Flush()) {
        CloseWithReason("write failed");
        return -1;
    }
    return written ? static_cast<int>(body.Size() + 4) : -1;
}

bool cChannel::Flush() {
    std::size_t done = 0;
    while (done < m_out.size()) {
        const ssize_t written = ::send(m_fd, m_out.data() + done, m_out.size() - done, MSG_NOSIGNAL);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return false;
        }
    }
    m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(done));
    UpdateInterest();
    return true;
}

void cChannel::UpdateInterest() {
    const bool wantWrite = !m_out.empty();
    if (wantWrite != m_wantWrite && m_fd >= 0) {
        m_wantWrite = wantWrite;
        m_service->Core().Reactor().Modify(m_watch, EPOLLIN | (wantWrite ? EPOLLOUT : 0u));
    }
}

void cChannel::SetDeadline(std::int64_t afterMs, const std::string& reason) {
    CancelDeadline();
    m_deadline = m_service->Core().Reactor().Schedule(cClock::MonotonicMs() + afterMs, [this, reason] {
        m_deadline = 0;
        CloseWithReason(reason);
    });
}

void cChannel::CancelDeadline() {
    if (m_deadline != 0) {
        m_service->Core().Reactor().Cancel(m_deadline);
        m_deadline = 0;
    }
}

void cChannel::Refund() {
    if (m_charged != 0) {
        m_service->Core().Refund(m_charged);
        m_charged = 0;
    }
}

std::string cChannel::PeerName() const {
    if (m_clientSide) {
        return "to " + (m_client != nullptr ? m_client->GetSap() : std::string("a service"));
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    char text[INET_ADDRSTRLEN] = {};
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET ||
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) {
        return "from an unknown address";
    }
    return std::string("from ") + text;
}

std::uint32_t cChannel::FrameLimit() const { return m_stage == Stage::kOpen ? kMaxFrame : kMaxHelloFrame; }

std::size_t cChannel::Wanted() {
    const std::size_t held = m_in.size() - m_inStart;
    if (m_stage != Stage::kOpen) {
        return 4 + kMaxHelloFrame;
    }
    if (held < 4) {
        return kFreeBytes;
    }
    const unsigned char* head = m_in.data() + m_inStart;
    const std::uint32_t length = static_cast<std::uint32_t>(head[0]) | (static_cast<std::uint32_t>(head[1]) << 8) |
                                 (static_cast<std::uint32_t>(head[2]) << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
    if (length > FrameLimit()) {
        return held; // NextFrame refuses it
    }
    const std::size_t frame = 4 + static_cast<std::size_t>(length);
    if (frame <= kFreeBytes) {
        return kFreeBytes;
    }
    if (!m_clientSide && m_charged == 0) {
        // The frame is held whole or not at all, and only within the budget.
        if (!m_service->Core().Charge(frame - kFreeBytes)) {
            CloseWithReason("frame of " + std::to_string(length) + " bytes beyond the service's buffer budget");
            return 0;
        }
        m_charged = frame - kFreeBytes;
    }
    m_in.reserve(m_inStart + frame);
    return frame;
}

bool cChannel::ReadAvailable() {
    // Bytes already handed out go before the buffer grows further.
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_inStart));
    m_inStart = 0;
    // Read until the buffer holds the first frame whole (or, for small frames, the
    // free bytes): then handling the buffer always moves on, and the loop comes back
    // for the rest. Stopping short of that would leave an unfinished frame that never
    // grows and a socket that stays readable.
    for (;;) {
        const std::size_t wanted = Wanted();
        if (m_fd < 0) {
            return true; // closed for the budget; the close has been handled
        }
        if (m_in.size() >= wanted) {
            return true;
        }
        unsigned char chunk[kFreeBytes];
        const std::size_t room = std::min(sizeof chunk, wanted - m_in.size());
        const ssize_t got = ::recv(m_fd, chunk, room, 0);
        if (got > 0) {
            m_in.insert(m_in.end(), chunk, chunk + got);
            // A short read has emptied the socket: asking again would only hear EAGAIN.
            // The watch is level-triggered, so bytes that arrive meanwhile wake the loop.
            if (static_cast<std::size_t>(got) < room) {
                return true;
            }
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            return false; // closed by the peer, or an error
        }
    }
}

bool cChannel::NextFrame(cMsg& msg) {
    const std::size_t available = m_in.size() - m_inStart;
    if (available < 4 || m_fd < 0) {
        return false;
    }
    const unsigned char* head = m_in.data() + m_inStart;
    const std::uint32_t length = static_cast<std::uint32_t>(head[0]) | (static_cast<std::uint32_t>(head[1]) << 8) |
                                 (static_cast<std::uint32_t>(head[2]) << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
    if (length > FrameLimit()) {
        CloseWithReason("frame too long");
        return false;
    }
    if (available - 4 < length) {
        return false;
    }
    cSerializeBuffer body(head + 4, length);
    m_inStart += 4 + length;
    // The frame's own time and budget end with it; the next one starts afresh.
    Refund();
    if (!m_clientSide && m_stage == Stage::kOpen) {
        CancelDeadline();
    }
    bool trim = length >= kTrimAfterBytes;
    if (m_inStart == m_in.size()) {
        if (m_in.capacity() > kKeptCapacity) {
            trim = FreeInput(m_in) || trim;
        } else {
            m_in.clear();
        }
        m_inStart = 0;
    }
    const bool read = msg.Deserialize(body) && body.Remaining() == 0;
    if (trim) {
        // The frame's copy and whatever its reading made and dropped go back to the
        // system too.
        body.Clear();
        ::malloc_trim(0);
    }
    if (!read) {
        CloseWithReason("malformed frame");
        return false;
    }
    msg.SetChannel(this);
    return true;
}

void cChannel::OnEvents(std::uint32_t events) {
    // Handlers may drop the last other reference to this channel.
    AddRef();
    if ((events & EPOLLOUT) != 0 && m_fd >= 0 && !Flush()) {
        CloseWithReason("write failed");
    }
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0 && m_fd >= 0) {
        const bool open = ReadAvailable();
        DrainFrames();
        if (!open) {
            CloseWithReason("");
        }
    }
    Release();
}

void cChannel::DrainFrames() {
    AddRef();
    cMsg msg;
    while (NextFrame(msg)) {
        HandleFrame(msg);
    }
    // A frame begun on an access point gets its deadline: a peer may not hold a slot
    // and buffer with a frame it never finishes.
    if (!m_clientSide && m_stage == Stage::kOpen && m_fd >= 0 && m_in.size() > m_inStart && m_deadline == 0) {
        SetDeadline(kFrameTimeoutMs, "frame not finished in time");
    }
    Release();
}

void cChannel::HandleFrame(cMsg& msg) {
    switch (m_stage) {
    case Stage::kChallenge:
        OnChallenge(msg);
        return;
    case Stage::kWelcome:
        OnWelcome(msg);
        return;
    case Stage::kHello:
        OnHello(msg);
        return;
    case Stage::kOpen:
        break;
    }
    if (!m_clientSide) {
        m_service->Core().DispatchFromPeer(msg);
    } else if (m_client != nullptr) {
        m_client->OnChannelMessage(msg);
    }
}

void cChannel::OnChallenge(cMsg& msg) {
    auto* nonce = msg.GetObject<s_data>();
    if (msg != kChallenge || nonce == nullptr || nonce->GetData().Size() != cBusKey::kNonceBytes ||
        m_client == nullptr) {
        CloseWithReason("no challenge from the service");
        return;
    }
    m_serviceNonce = nonce->GetData();
    m_clientNonce = cBusKey::Nonce();
    const std::string& name = m_client->GetClientName();
    cData proof = cBusKey::Proof("hello", m_serviceNonce, m_clientNonce, m_port, name);
    if (proof.Empty() || m_clientNonce.Empty()) {
        CloseWithReason("no proof of the bus key");
        return;
    }
    cData credentials = m_clientNonce;
    credentials.Append(proof.Data(), proof.Size());
    cMsg hello(kHello);
    hello.AssignObject(new s_string(name));
    hello.AssignSecurityContext(new s_data(credentials));
    m_stage = Stage::kWelcome;
    Write(hello);
}

void cChannel::OnWelcome(cMsg& msg) {
    if (msg == kRefused) {
        m_refused = true;
        CloseWithReason("the service refused this process's bus key");
        return;
    }
    auto* proof = msg.GetObject<s_data>();
    const cData expected =
        cBusKey::Proof("welcome", m_serviceNonce, m_clientNonce, m_port, m_client != nullptr ? m_client->GetClientName() : "");
    if (msg != kWelcome || proof == nullptr || !cBusKey::Same(proof->GetData(), expected)) {
        // Something listens on the service's port without the box's key.
        CloseWithReason("the service did not prove the bus key");
        return;
    }
    m_stage = Stage::kOpen;
    CancelDeadline();
    if (m_client != nullptr) {
        m_client->OnChannelOpen(this);
    }
}

void cChannel::OnHello(cMsg& msg) {
    auto* name = msg.GetObject<s_string>();
    if (msg != kHello || name == nullptr || name->empty()) {
        CloseWithReason("no hello");
        return;
    }
    auto* credentials = msg.GetSecurityContext<s_data>();
    if (credentials == nullptr || credentials->GetData().Size() != cBusKey::kNonceBytes + cBusKey::kProofBytes) {
        RefuseHello("hello without proof of the bus key from " + name->str());
        return;
    }
    const unsigned char* bytes = credentials->GetData().Data();
    m_clientNonce = cData(bytes, cBusKey::kNonceBytes);
    const cData given(bytes + cBusKey::kNonceBytes, cBusKey::kProofBytes);
    if (!cBusKey::Same(given, cBusKey::Proof("hello", m_serviceNonce, m_clientNonce, m_port, name->str()))) {
        RefuseHello("hello with a wrong proof of the bus key from " + name->str());
        return;
    }
    cMsg welcome(kWelcome);
    welcome.AssignObject(new s_data(cBusKey::Proof("welcome", m_serviceNonce, m_clientNonce, m_port, name->str())));
    if (Write(welcome) <= 0) {
        return;
    }
    m_stage = Stage::kOpen;
    CancelDeadline();
    m_clientName = name->str();
    m_peerInfo["type"] = m_clientName;
    cMsg connect("SOCKET::CONNECT");
    connect.SetChannel(this);
    m_service->Core().DispatchFromPeer(connect);
}

void cChannel::RefuseHello(const std::string& reason) {
    // Nothing but the refusal itself: the peer learns no more than that its proof did
    // not hold, which the close would tell it too.
    cMsg refused(kRefused);
    Write(refused);
    CloseWithReason(reason);
}

bool cChannel::Pump(std::int64_t deadline, const std::function<bool(cMsg&)>& onFrame) {
    AddRef();
    bool done = false;
    while (!done && m_fd >= 0) {
        cMsg msg;
        if (NextFrame(msg)) {
            done = onFrame(msg);
            continue;
        }
        const std::int64_t left = deadline - cClock::SystemMonotonicMs();
        if (left <= 0) {
            break;
        }
        pollfd wait{m_fd, static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            CloseWithReason("poll failed");
        } else if (ready > 0) {
            if ((wait.revents & POLLOUT) != 0 && !Flush()) {
                CloseWithReason("write failed");
            } else if ((wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReadAvailable()) {
                // Frames that arrived before the close are still handed out.
                while (!done && NextFrame(msg)) {
                    done = onFrame(msg);
                }
                CloseWithReason("");
            }
        }
    }
    Release();
    return done;
}

bool cChannel::OpenUntil(std::int64_t deadline) {
    AddRef();
    if (m_stage != Stage::kOpen) {
        Pump(deadline, [this](cMsg& msg) {
            HandleFrame(msg);
            return m_stage == Stage::kOpen;
        });
    }
    const bool open = m_fd >= 0 && m_stage == Stage::kOpen;
    Release();
    return open;
}

bool cChannel::FlushUntil(std::int64_t deadline) {
    while (m_fd >= 0 && !m_out.empty()) {
        const std::int64_t left = deadline - cClock::SystemMonotonicMs();
        if (left <= 0) {
            return false;
        }
        pollfd wait{m_fd, POLLOUT, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            CloseWithReason("poll failed");
        } else if (ready > 0 && !Flush()) {
            CloseWithReason("write failed");
        }
    }
    return m_fd >= 0;
}

void cChannel::Close() { CloseWithReason(""); }

void cChannel::DetachClient() {
    m_client = nullptr;
    Close();
}

void cChannel::CloseWithReason(const std::string& reason) {
    if (m_fd < 0) {
        return;
    }
    if (!reason.empty() && m_stage == Stage::kOpen) {
        FWK_TRACE("FWK", "041", 1, "channel closed: " + reason, m_clientName);
    } else if (!reason.empty()) {
        // A peer that has not proved itself may try again and again.
        m_service->Core().Refused(PeerName(), reason);
    }
    CancelDeadline();
    Refund();
    m_service->Core().Reactor().Unwatch(m_watch);
    ::close(m_fd);
    m_fd = -1;
    m_out.clear();
    if (FreeInput(m_in)) {
        ::malloc_trim(0);
    }
    m_inStart = 0;
    AddRef();
    if (m_clientSide) {
        if (m_client != nullptr) {
            m_client->OnChannelClosed(this);
        }
    } else {
        if (m_stage == Stage::kOpen) {
            cMsg close("SOCKET::CLOSE");
            close.SetChannel(this);
            m_service->Core().DispatchFromPeer(close);
        }
        m_service->Core().RemoveChannel(this);
    }
    Release();
}

} // namespace fwk
