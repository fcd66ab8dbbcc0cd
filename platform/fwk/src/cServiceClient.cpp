/*
 * Keeps an outgoing connection to a service and hands its messages to DispatchMessage. Connect
 * starts a non-blocking connect, OnConnectEvent takes the result, and OnChannelOpen marks the
 * point where the peer has proved itself; failures and closes lead to ScheduleReconnect, which
 * tries again with growing delays until Stop. WaitConnected, WaitSent and SendSync block the
 * caller and drive the channel themselves instead of the loop. Messages that reach SendSync but
 * are not its reply are deferred to the loop, ahead of later ones.
 */
#include "fwk/cServiceClient.h"

#include <algorithm>

#include "cServiceCore.h"
#include "fwk/cChannel.h"
#include "fwk/cClock.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_socket_addr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace fwk {

cServiceClient::cServiceClient(cService* service, const std::string& clientName, const std::string& defaultSap,
                               const std::string& connectMsg, const std::string& closeMsg)
    : cMessageSink(service, clientName), m_clientName(clientName), m_sap(defaultSap), m_connectMsg(connectMsg),
      m_closeMsg(closeMsg) {}

cServiceClient::~cServiceClient() {
    Stop();
    if (GetService() != nullptr) {
        GetService()->UnRegisterMessageSink(this);
    }
}

// A rejected address leaves the previous one in use. A new one takes effect with the next Connect;
// an open connection is not touched.
bool cServiceClient::SetSap(const std::string& sap) {
    s_socket_addr address;
    if (!address.InitFromString(sap) || !address.IsValid() || address.GetPort() == 0) {
        FWK_TRACE("FWK", "050", 1, "invalid service access point " + sap, m_clientName);
        return false;
    }
    m_sap = sap;
    return true;
}

bool cServiceClient::Start() {
    if (GetService() == nullptr) {
        return false;
    }
    m_started = true;
    // A second Start does nothing while a channel, a pending connect or a planned retry exists.
    if (m_channel == nullptr && m_connectFd < 0 && m_retryTimer == 0) {
        Connect();
    }
    return true;
}

void cServiceClient::Stop() {
    m_started = false;
    if (GetService() == nullptr) {
        return;
    }
    if (m_retryTimer != 0) {
        GetService()->Core().Reactor().Cancel(m_retryTimer);
        m_retryTimer = 0;
    }
    AbortConnect();
    if (m_channel != nullptr) {
        cChannel* channel = m_channel;
        // Cleared before the channel is touched, so that an OnChannelClosed coming out of these
        // calls fails its comparison and plans no reconnect.
        m_channel = nullptr;
        channel->DetachClient();
        channel->Release();
    }
    m_tags.clear();
}

// A channel exists as soon as the socket is connected, but counts only once the peer is
// authenticated; until then Send refuses.
bool cServiceClient::IsConnected() const {
    return m_channel != nullptr && m_channel->IsOpen() && m_channel->IsAuthenticated();
}

void cServiceClient::Connect() {
    s_socket_addr address;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    if (!address.InitFromString(m_sap) || inet_pton(AF_INET, address.GetAddress().c_str(), &peer.sin_addr) != 1) {
        FWK_TRACE("FWK", "051", 1, "cannot connect to " + m_sap, m_clientName);
        ScheduleReconnect();
        return;
    }
    peer.sin_port = htons(address.GetPort());
    m_connectFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_connectFd < 0) {
        ScheduleReconnect();
        return;
    }
    const int result = ::connect(m_connectFd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    if (result == 0) {
        const int fd = m_connectFd;
        m_connectFd = -1;
        Connected(fd);
    } else if (errno == EINPROGRESS) {
        // The socket turns writable when the connect has ended, whether well or badly;
        // OnConnectEvent finds out which.
        m_connectWatch = GetService()->Core().Reactor().Watch(m_connectFd, EPOLLOUT,
                                                             [this](std::uint32_t) { OnConnectEvent(); });
    } else {
        AbortConnect();
        ScheduleReconnect();
    }
}

// Called by the reactor, or directly by WaitConnected after its own poll.
void cServiceClient::OnConnectEvent() {
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the outcome of the asynchronous connect, 0 for success.
    getsockopt(m_connectFd, SOL_SOCKET, SO_ERROR, &error, &length);
    GetService()->Core().Reactor().Unwatch(m_connectWatch);
    m_connectWatch = 0;
    if (error != 0) {
        AbortConnect();
        ScheduleReconnect();
        return;
    }
    const int fd = m_connectFd;
    // The descriptor now belongs to the channel; clearing the field keeps AbortConnect from
    // closing it.
    m_connectFd = -1;
    Connected(fd);
}

void cServiceClient::AbortConnect() {
    if (m_connectFd >= 0) {
        if (m_connectWatch != 0) {
            // The watch is removed while the descriptor is still open, since its number may be
            // reused after the close.
            GetService()->Core().Reactor().Unwatch(m_connectWatch);
            m_connectWatch = 0;
        }
        ::close(m_connectFd);
        m_connectFd = -1;
    }
}

void cServiceClient::ScheduleReconnect(bool refused) {
    m_refused = refused;
    // A retry already planned keeps its time, and after Stop none is planned.
    if (!m_started || m_retryTimer != 0) {
        return;
    }
    int first = fwkProperties().GetArgInt32ForKey("bus.reconnect-ms", 1000);
    first = first > 0 ? first : 1000;
    // The first delay is the configured one, say 1000 ms, and each further failure doubles it, to
    // 2000 and so on. The limit is kLongestRetryMs, or the configured delay where that is longer.
    // OnChannelOpen sets it back to 0.
    m_retryDelayMs = m_retryDelayMs == 0 ? first : std::min(2 * m_retryDelayMs, std::max(first, kLongestRetryMs));
    m_retryDueMs = cClock::MonotonicMs() + m_retryDelayMs;
    m_retryTimer = GetService()->Core().Reactor().Schedule(m_retryDueMs, [this] {
        // Zeroed before the try, as ScheduleReconnect would otherwise take the fired timer for a
        // pending one and plan nothing.
        m_retryTimer = 0;
        Retry();
    });
}

void cServiceClient::Retry() {
    // The state may have changed since the timer was set: a WaitConnected called from a close
    // handler can already have connected.
    if (m_started && m_channel == nullptr && m_connectFd < 0) {
        Connect();
    }
}

void cServiceClient::Connected(int fd) {
    // Connected once the service has proved itself (OnChannelOpen).
    m_channel = cChannel::Connect(GetService(), this, fd);
}

void cServiceClient::OnChannelOpen(cChannel* channel) {
    // Ignores a channel that this client has already given up.
    if (channel != m_channel) {
        return;
    }
    ++m_connectCount;
    m_retryDelayMs = 0;
    m_refused = false;
    OnConnect();
    cMsg connect(m_connectMsg);
    connect.SetChannel(m_channel);
    DispatchMessage(connect);
}

void cServiceClient::OnChannelClosed(cChannel* channel) {
    if (channel != m_channel) {
        return;
    }
    // Without a finished proof no connect message was sent, so no close message is either.
    const bool wasConnected = channel->IsAuthenticated();
    // Cleared before the handlers run, so IsConnected is false and Send gives -1 inside them. The
    // reference is kept until Release below, which lets the close message still name the channel.
    m_channel = nullptr;
    m_tags.clear();
    if (wasConnected) {
        OnClose();
        cMsg close(m_closeMsg);
        close.SetChannel(channel);
        DispatchMessage(close);
    }
    const bool refused = channel->WasRefused();
    channel->Release();
    ScheduleReconnect(refused);
}

// Erasing the tag uses it up, so a second message with the same one arrives with a null tag.
void cServiceClient::ValidateTag(cMsg& msg) {
    cObject* tag = msg.GetTag();
    if (tag != nullptr) {
        // A tag that this client did not send is a pointer of no meaning here.
        msg.SetTag(m_tags.erase(tag) != 0 ? tag : nullptr);
    }
}

void cServiceClient::OnChannelMessage(cMsg& msg) {
    ValidateTag(msg);
    cServiceCore& core = GetService()->Core();
    // Messages put aside by a synchronous call come first.
    if (core.HasDeferred(this)) {
        // Not observed here: RunDeferred does that when it takes the message from the queue, so it
        // is seen once.
        core.Defer(this, msg);
        return;
    }
    core.Observe(msg, false);
    DispatchMessage(msg);
}

int cServiceClient::Send(cMsg& msg) {
    if (!IsConnected()) {
        return -1;
    }
    // The channel may close inside Send and release this client's reference.
    cChannel* channel = m_channel;
    channel->AddRef();
    const int result = channel->Send(msg);
    channel->Release();
    // Remembered only when the send succeeded, as only then can an answer bring the tag back.
    if (result > 0 && msg.GetTag() != nullptr) {
        m_tags.insert(msg.GetTag());
    }
    return result;
}

bool cServiceClient::WaitConnected(unsigned timeoutMs) {
    const std::int64_t deadline = cClock::SystemMonotonicMs() + timeoutMs;
    // A caller that waits tries at once: the service may have come up since the last
    // try. Further tries come as the back-off plans them.
    bool tried = false;
    // Each step hands the connection on (connecting, proving, waiting for the next try)
    // or ends the wait; none returns before something happened or the time passed.
    while (m_started && !IsConnected()) {
        const std::int64_t left = deadline - cClock::SystemMonotonicMs();
        if (left <= 0) {
            return false;
        }
        if (m_channel != nullptr) {
            cChannel* channel = m_channel;
            // OpenUntil may close the channel, which drops the client's own reference. DrainLater
            // gives this extra one back.
            channel->AddRef();
            channel->OpenUntil(deadline);
            DrainLater(channel);
        } else if (m_connectFd >= 0) {
            pollfd wait{m_connectFd, POLLOUT, 0};
            const int ready = ::poll(&wait, 1, static_cast<int>(left));
            if (ready > 0) {
                OnConnectEvent();
            } else if (ready < 0 && errno != EINTR) {
                AbortConnect();
                ScheduleReconnect();
            }
        } else if (m_retryTimer != 0) {
            // The first pass does not wait for the planned retry. Later ones take the time left as
            // a difference, because the retry is planned on the framework's clock and the deadline
            // on the system's.
            const std::int64_t due =
                tried ? std::max<std::int64_t>(0, m_retryDueMs - cClock::MonotonicMs()) : 0;
            // A try due after the deadline cannot help: with 300 ms left and 500 to wait, the
            // answer is false at once and the timer stays armed.
            if (due >= left) {
                return false;
            }
            if (due > 0) {
                ::poll(nullptr, 0, static_cast<int>(due));
            }
            // The try is made here instead of by the timer. The id must be 0 for a failed try to
            // plan the next one.
            GetService()->Core().Reactor().Cancel(m_retryTimer);
            m_retryTimer = 0;
            tried = true;
            Retry();
        } else {
            // Nothing is under way, as inside a close handler before OnChannelClosed has planned a
            // retry.
            Retry();
        }
    }
    return IsConnected();
}

bool cServiceClient::WaitSent(unsigned timeoutMs) {
    if (!IsConnected()) {
        return false;
    }
    cChannel* channel = m_channel;
    channel->AddRef();
    const bool written = channel->FlushUntil(cClock::SystemMonotonicMs() + timeoutMs);
    channel->Release();
    return written;
}

bool cServiceClient::SendSync(cMsg& request, cMsg& reply, unsigned timeoutMs, const std::string& replyName1,
                              const std::string& replyName2, const std::string& replyName3) {
    if (Send(request) <= 0) {
        return false;
    }
    // A request without a valid tid accepts the first message with a wanted name; otherwise the
    // tid must match as well. Empty reply names match nothing.
    const bool anyTid = !request.GetTid().IsValid();
    auto matches = [&](const cMsg& msg) {
        const std::string& name = msg.GetType();
        const bool named = (!replyName1.empty() && name == replyName1) || (!replyName2.empty() && name == replyName2) ||
                           (!replyName3.empty() && name == replyName3);
        return named && (anyTid || msg.GetTid() == request.GetTid());
    };
    bool found = false;
    cChannel* channel = m_channel;
    channel->AddRef();
    channel->Pump(cClock::SystemMonotonicMs() + timeoutMs, [&](cMsg& msg) {
        ValidateTag(msg);
        if (matches(msg)) {
            // The reply goes to the caller alone and is not dispatched.
            reply = msg;
            found = true;
            return true;
        }
        // Other messages keep their order in the queue and are dispatched from the loop.
        GetService()->Core().Defer(this, msg);
        return false;
    });
    DrainLater(channel);
    return found;
}

// Takes over the caller's reference. The work must be copyable, so a shared_ptr holds the channel
// and releases it once, when the last copy goes, even if the work never runs.
void cServiceClient::DrainLater(cChannel* channel) {
    std::shared_ptr<cChannel> held(channel, [](cChannel* kept) { kept->Release(); });
    GetService()->Core().Post([held] { held->DrainFrames(); });
}

} // namespace fwk
