#include "fwk/cChannel.h"

#include "cServiceCore.h"
#include "fwk/cClock.h"
#include "fwk/cMsg.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_string.h"

#include <malloc.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fwk {

namespace {
// A peer that leaves this much unread is not reading: its channel is closed rather
// than letting the queue grow without bound.
constexpr std::size_t kMaxQueued = 64u * 1024 * 1024;
const char kHello[] = "FWK::HELLO";
// A receive buffer above this is given back after its frame rather than kept for the
// connection's life.
constexpr std::size_t kKeptCapacity = 1024 * 1024;

// Frees a receive buffer. The pages of a large one go back to the system at once: the
// allocator would keep them for its own reuse, and a peer could leave the service
// holding the largest frames' worth long after their connections ended.
void FreeInput(std::vector<unsigned char>& in) {
    const bool large = in.capacity() > kKeptCapacity;
    std::vector<unsigned char>().swap(in);
    if (large) {
        ::malloc_trim(0);
    }
}

} // namespace

cChannel::cChannel(cService* service, cServiceClient* client, int fd)
    : m_service(service), m_client(client), m_clientSide(client != nullptr), m_fd(fd) {
    m_watch = m_service->Core().Reactor().Watch(m_fd, EPOLLIN, [this](std::uint32_t events) { OnEvents(events); });
    if (!m_clientSide) {
        const std::int64_t due = cClock::MonotonicMs() + kHelloTimeoutMs;
        m_helloDeadline = m_service->Core().Reactor().Schedule(due, [this] {
            m_helloDeadline = 0;
            CloseWithReason("no hello in time");
        });
    }
}

cChannel::cChannel(cService* service) : m_service(service), m_client(nullptr), m_clientSide(false), m_fd(-1) {}

cChannel::~cChannel() {
    CancelHelloDeadline();
    if (m_fd >= 0) {
        m_service->Core().Reactor().Unwatch(m_watch);
        ::close(m_fd);
    }
}

cChannel* cChannel::Accept(cService* service, int fd) { return new cChannel(service, nullptr, fd); }

cChannel* cChannel::Connect(cService* service, cServiceClient* client, int fd) {
    auto* channel = new cChannel(service, client, fd);
    channel->m_helloDone = true;
    cMsg hello(kHello);
    hello.AssignObject(new s_string(client->GetClientName()));
    channel->Send(hello);
    return channel;
}

int cChannel::Send(cMsg& msg) {
    if (m_fd < 0) {
        return -1;
    }
    cSerializeBuffer body;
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
    if (msg.GetType() != kHello) {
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

void cChannel::CancelHelloDeadline() {
    if (m_helloDeadline != 0) {
        m_service->Core().Reactor().Cancel(m_helloDeadline);
        m_helloDeadline = 0;
    }
}

std::uint32_t cChannel::FrameLimit() const {
    return m_clientSide || m_helloDone ? kMaxFrame : kMaxHelloFrame;
}

bool cChannel::ReadAvailable() {
    // Bytes already handed out go before the buffer grows further.
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_inStart));
    m_inStart = 0;
    // Read until the buffer holds room for the longest whole frame with its length:
    // then the first frame is either whole or too long, so handling the buffer always
    // moves on, and the loop comes back for the rest. Stopping short of that would
    // leave an unfinished frame that never grows and a socket that stays readable.
    while (m_in.size() < 4 + static_cast<std::size_t>(FrameLimit())) {
        unsigned char chunk[65536];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            m_in.insert(m_in.end(), chunk, chunk + got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            return false; // closed by the peer, or an error
        }
    }
    return true;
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
    if (m_inStart == m_in.size()) {
        if (m_in.capacity() > kKeptCapacity) {
            FreeInput(m_in);
        } else {
            m_in.clear();
        }
        m_inStart = 0;
    }
    if (!msg.Deserialize(body) || body.Remaining() != 0) {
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
    Release();
}

void cChannel::HandleFrame(cMsg& msg) {
    if (m_clientSide) {
        if (m_client != nullptr) {
            m_client->OnChannelMessage(msg);
        }
        return;
    }
    cServiceCore& core = m_service->Core();
    if (!m_helloDone) {
        auto* name = msg.GetObject<s_string>();
        if (msg != kHello || name == nullptr || name->empty()) {
            CloseWithReason("no hello");
            return;
        }
        m_helloDone = true;
        CancelHelloDeadline();
        m_clientName = name->str();
        m_peerInfo["type"] = m_clientName;
        cMsg connect("SOCKET::CONNECT");
        connect.SetChannel(this);
        core.DispatchFromPeer(connect);
        return;
    }
    core.DispatchFromPeer(msg);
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
    if (!reason.empty()) {
        FWK_TRACE("FWK", "041", 1, "channel closed: " + reason, m_clientName);
    }
    CancelHelloDeadline();
    m_service->Core().Reactor().Unwatch(m_watch);
    ::close(m_fd);
    m_fd = -1;
    m_out.clear();
    FreeInput(m_in);
    m_inStart = 0;
    AddRef();
    if (m_clientSide) {
        if (m_client != nullptr) {
            m_client->OnChannelClosed(this);
        }
    } else {
        if (m_helloDone) {
            cMsg close("SOCKET::CLOSE");
            close.SetChannel(this);
            m_service->Core().DispatchFromPeer(close);
        }
        m_service->Core().RemoveChannel(this);
    }
    Release();
}

} // namespace fwk
