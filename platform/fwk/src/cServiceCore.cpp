/*
 * The engine behind a service: one thread's loop over a reactor, a listener on loopback, the
 * accepted channels, the registered sinks and clients, signals and child exits. Messages from
 * peers go to the sinks and then to the service, while clients get theirs from their own channels.
 * Work that must not run in the middle of a call waits in m_deferred, which RunOnce empties before
 * and after it polls. The core holds one reference to each channel in m_channels and releases it
 * when the channel leaves the map.
 */
#include "cServiceCore.h"

#include "fwk/cChannel.h"
#include "fwk/cClock.h"
#include "fwk/cMessageSink.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"
#include "fwk/cTracepoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fwk {

cServiceCore::cServiceCore(cService* service) : m_service(service) {
    // Signals become messages of the loop; a peer that vanishes mid-write is an
    // error on that channel, not the end of the process.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGCHLD);
    // The signals must be blocked for signalfd to deliver them; otherwise their default action
    // would run, which for SIGINT and SIGTERM ends the process.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    m_signalFd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_signalFd >= 0) {
        m_signalWatch = m_reactor.Watch(m_signalFd, EPOLLIN, [this](std::uint32_t) { OnSignal(); });
    }
}

cServiceCore::~cServiceCore() {
    // The service and its sinks are gone by now: the channels close without telling
    // anyone.
    m_ending = true;
    m_sinks.clear();
    m_clients.clear();
    CloseAllChannels();
    StopListening();
    if (m_signalFd >= 0) {
        m_reactor.Unwatch(m_signalWatch);
        ::close(m_signalFd);
    }
}

// Opens the listener, or on failure closes the socket and leaves m_listenFd at -1. The port is
// read back from the socket, so a request for port 0 would report the one the kernel chose.
bool cServiceCore::Listen(unsigned short port) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        return false;
    }
    const int on = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // The bus is the box's own: only processes on this device reach it.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_port = ntohs(address.sin_port);
    WatchListener();
    return true;
}

void cServiceCore::WatchListener() {
    m_listenWatch = m_reactor.Watch(m_listenFd, EPOLLIN, [this](std::uint32_t) { Accept(); });
}

void cServiceCore::PauseListening() {
    // Out of descriptors, the waiting connection stays queued and the listener stays
    // readable: watching it on would spin the loop. Try again a little later.
    constexpr std::int64_t kAcceptPauseMs = 100;
    m_reactor.Unwatch(m_listenWatch);
    m_listenWatch = 0;
    m_listenPause = m_reactor.Schedule(cClock::MonotonicMs() + kAcceptPauseMs, [this] {
        m_listenPause = 0;
        WatchListener();
    });
}

void cServiceCore::StopListening() {
    // A pause timer left pending would watch a descriptor that is closed by then.
    if (m_listenPause != 0) {
        m_reactor.Cancel(m_listenPause);
        m_listenPause = 0;
    }
    if (m_listenFd >= 0) {
        m_reactor.Unwatch(m_listenWatch);
        ::close(m_listenFd);
        m_listenFd = -1;
        m_port = 0;
    }
}

void cServiceCore::Accept() {
    // Accepts until the queue is empty; the normal way out is EAGAIN, which is neither retried nor
    // traced.
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                // An interrupted call, or a peer that gave up while queued, says nothing about the
                // next connection.
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Traced once per shortage: the pause brings the loop back here every 100 ms, and
                // the flag falls only when a connection is taken in.
                if (!m_outOfDescriptors) {
                    FWK_TRACE("FWK", "042", 1, "cannot accept: " + std::string(std::strerror(errno)), name);
                    m_outOfDescriptors = true;
                }
                PauseListening();
            }
            return;
        }
        // At the limit a peer that has not proved itself gives way to the new one; only when there
        // is none is the newcomer refused.
        if (m_channels.size() >= cChannel::kMaxPeers && !ReclaimSlot()) {
            // Refused at once, so the peer learns it and the listener is emptied;
            // traced when the limit is reached, not for every refusal.
            ::close(fd);
            if (!m_atChannelCap) {
                FWK_TRACE("FWK", "043", 1, "too many connections", name);
                m_atChannelCap = true;
            }
            continue;
        }
        m_atChannelCap = false;
        m_outOfDescriptors = false;
        cChannel* channel = cChannel::Accept(m_service, fd);
        if (channel->IsOpen()) {
            // The map takes over the reference that Accept returned.
            AddChannel(channel);
        } else {
            channel->Release(); // the challenge could not be written
        }
    }
}

// Closes the unauthenticated channel that has waited longest. With arrivals 3 (authenticated), 5
// and 8 it picks 5. False means that all channels are authenticated.
bool cServiceCore::ReclaimSlot() {
    cChannel* oldest = nullptr;
    std::uint64_t arrival = 0;
    for (const auto& [channel, order] : m_channels) {
        if (!channel->IsAuthenticated() && (oldest == nullptr || order < arrival)) {
            oldest = channel;
            arrival = order;
        }
    }
    if (oldest == nullptr) {
        return false;
    }
    oldest->CloseWithReason("slot given to a new peer");
    return true;
}

// The map is ordered by address, so a growing arrival number records the age that ReclaimSlot
// compares.
void cServiceCore::AddChannel(cChannel* channel) { m_channels.emplace(channel, ++m_arrivals); }

void cServiceCore::RemoveChannel(cChannel* channel) {
    // Releases only what was still in the map, so a second call for the same channel does no harm.
    if (m_channels.erase(channel) != 0) {
        channel->Release();
    }
}

void cServiceCore::CloseAllChannels() {
    std::map<cChannel*, std::uint64_t> channels;
    // Closing may call back into RemoveChannel. With m_channels already empty, that neither
    // disturbs this loop nor releases a channel twice.
    channels.swap(m_channels);
    for (const auto& entry : channels) {
        entry.first->Close();
        entry.first->Release();
    }
}

bool cServiceCore::Charge(std::size_t bytes) {
    // Written as a subtraction so that a huge size cannot overflow a sum; m_charged stays within
    // the budget, so it does not wrap. With a budget of 100 and 90 charged, 10 still passes and 11
    // fails.
    if (bytes > cChannel::kBufferBudget - m_charged) {
        return false;
    }
    m_charged += bytes;
    return true;
}

// Stops at zero, since a wrapped total would upset the check in Charge.
void cServiceCore::Refund(std::size_t bytes) { m_charged -= std::min(bytes, m_charged); }

void cServiceCore::AddSink(cMessageSink* sink) {
    // Clients are listed apart because DispatchFromPeer walks m_sinks, and a client is not meant
    // to get messages from the service's own peers. Adding twice has no effect.
    if (auto* client = dynamic_cast<cServiceClient*>(sink)) {
        if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end()) {
            m_clients.push_back(client);
        }
    } else if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) {
        m_sinks.push_back(sink);
    }
}

void cServiceCore::RemoveSink(cMessageSink* sink) {
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
    auto client = std::find(m_clients.begin(), m_clients.end(), sink);
    if (client != m_clients.end()) {
        m_clients.erase(client);
        // Nothing may reach a client once it is gone.
        for (Deferred& deferred : m_deferred) {
            if (deferred.client == sink) {
                // Emptied in place, not erased, so the count that a running RunDeferred took still
                // fits the queue; it skips such entries.
                deferred.client = nullptr;
                deferred.work = nullptr;
            }
        }
    }
}

void cServiceCore::Observe(const cMsg& msg, bool outgoing) {
    // The observer's own sends are not observed again.
    if (m_observer && !m_observing) {
        m_observing = true;
        m_observer(msg, outgoing);
        m_observing = false;
    }
}

void cServiceCore::DispatchFromPeer(cMsg& msg) {
    // During destruction the service must not be called any more.
    if (m_ending) {
        return;
    }
    Observe(msg, false);
    // A sink may unregister itself or others while handling: walk a copy and skip
    // those that are gone.
    const std::vector<cMessageSink*> sinks = m_sinks;
    for (cMessageSink* sink : sinks) {
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end() && sink->ProcessMsg(msg)) {
            return;
        }
    }
    // Reached only if no sink took the message.
    m_service->ProcessMessageHandlers(msg);
    if (msg == "SYSTEM::REBOOT" || msg == "SYSTEM::SIGNAL-INT") {
        exiting = true;
    }
}

// Goes past the sinks straight to the service's handlers, then ends the loop on a reboot or a
// signal message.
void cServiceCore::DispatchToService(cMsg& msg) {
    Observe(msg, false);
    m_service->ProcessMessageHandlers(msg);
    if (msg == "SYSTEM::REBOOT" || msg == "SYSTEM::SIGNAL-INT") {
        exiting = true;
    }
}

void cServiceCore::DispatchTo(cMessageSink* sink, cMsg& msg) {
    if (sink == nullptr) {
        DispatchToService(msg);
        return;
    }
    Observe(msg, false);
    sink->ProcessMsg(msg);
}

void cServiceCore::Defer(cServiceClient* client, const cMsg& msg) { m_deferred.push_back(Deferred{client, msg, nullptr}); }

// OnChannelMessage asks this to keep order: while older messages of a client wait, new ones must
// queue behind them.
bool cServiceCore::HasDeferred(const cServiceClient* client) const {
    for (const Deferred& deferred : m_deferred) {
        if (deferred.client == client) {
            return true;
        }
    }
    return false;
}

// An entry without a client carries work instead of a message, and runs in turn with the deferred
// messages.
void cServiceCore::Post(std::function<void()> work) { m_deferred.push_back(Deferred{nullptr, cMsg(), std::move(work)}); }

// Watching the same pid again replaces the earlier callback.
void cServiceCore::WatchChild(int pid, std::function<void(int)> onExit) { m_children[pid] = std::move(onExit); }

void cServiceCore::ForgetChild(int pid) { m_children.erase(pid); }

bool cServiceCore::RunDeferred() {
    // Only what waits now; what handling adds runs in the next turn.
    std::size_t count = m_deferred.size();
    bool ran = false;
    while (count-- > 0 && !m_deferred.empty()) {
        // Moved out and removed before it runs, because handling may append to the queue, and
        // HasDeferred must not count the message being handled.
        Deferred deferred = std::move(m_deferred.front());
        m_deferred.pop_front();
        if (deferred.client != nullptr) {
            Observe(deferred.msg, false);
            deferred.client->DispatchMessage(deferred.msg);
            ran = true;
        } else if (deferred.work) {
            deferred.work();
            ran = true;
        }
    }
    return ran;
}

void cServiceCore::OnSignal() {
    signalfd_siginfo info{};
    // The descriptor does not block, so the read fails once no signal is left.
    while (::read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGCHLD) {
            // Reap only the children the framework started; others belong to their owners.
            for (auto it = m_children.begin(); it != m_children.end();) {
                int status = 0;
                // Pending SIGCHLDs merge into one, so each watched child is asked. WNOHANG gives 0
                // for one still running, which stays in the map.
                if (::waitpid(it->first, &status, WNOHANG) == it->first) {
                    // Taken out first, as erasing the entry destroys the callback stored in it.
                    auto onExit = std::move(it->second);
                    it = m_children.erase(it);
                    onExit(status);
                } else {
                    ++it;
                }
            }
        } else {
            // SIGINT and SIGTERM both become this message.
            cMsg msg("SYSTEM::SIGNAL-INT");
            DispatchToService(msg);
        }
    }
}

bool cServiceCore::RunOnce(int timeoutMs) {
    // Deferred work counts as a full turn, so the caller can check exiting before the next poll.
    if (RunDeferred()) {
        return true;
    }
    // A timeout of 0 keeps the reactor from sleeping while work is queued.
    const bool ran = m_reactor.RunOnce(m_deferred.empty() ? timeoutMs : 0);
    // RunDeferred stands first so that it is not skipped when the reactor ran something; what its
    // handlers put aside is then handled in the same turn.
    return RunDeferred() || ran;
}

} // namespace fwk
