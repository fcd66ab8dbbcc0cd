#pragma once

#include "cReactor.h"
#include "cRefusedPeers.h"
#include "fwk/cMsg.h"

#include <deque>
#include <map>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fwk {

class cChannel;
class cMessageSink;
class cService;
class cServiceClient;

// What a service's loop keeps: the reactor, its access point, the channels of its
// clients' peers, the registered sinks and clients, and messages waiting to be
// handled. Internal to the framework.
class cServiceCore {
public:
    explicit cServiceCore(cService* service);
    ~cServiceCore();

    cReactor& Reactor() { return m_reactor; }

    bool Listen(unsigned short port);
    void StopListening();
    unsigned short Port() const { return m_port; }

    void AddChannel(cChannel* channel);
    void RemoveChannel(cChannel* channel);
    void CloseAllChannels();
    // The bytes the access point's peers hold beyond their free bytes, within the
    // service's budget (cChannel::kBufferBudget): false when they do not fit now.
    bool Charge(std::size_t bytes);
    void Refund(std::size_t bytes);
    // A bus connection closed before both ends proved themselves, traced at most once
    // per source and interval (cRefusedPeers).
    void Refused(const std::string& source, const std::string& reason) {
        m_refused.Count(source, reason);
    }

    void AddSink(cMessageSink* sink);
    void RemoveSink(cMessageSink* sink);

    // A message from a client of another process: to the sinks in turn, then the service.
    void DispatchFromPeer(cMsg& msg);
    // To the service's own map; ends the loop after the exit messages.
    void DispatchToService(cMsg& msg);
    // To one sink (a timer's or a process's), or to the service when null.
    void DispatchTo(cMessageSink* sink, cMsg& msg);
    // A client's message to be handled in a later turn of the loop.
    void Defer(cServiceClient* client, const cMsg& msg);
    bool HasDeferred(const cServiceClient* client) const;
    // Work for the next turn of the loop, after the messages already waiting.
    void Post(std::function<void()> work);
    // Calls `onExit` with the wait status when the child ends.
    void WatchChild(int pid, std::function<void(int status)> onExit);
    void ForgetChild(int pid);

    // Observes every message handled and sent (the service control's snoop).
    void SetObserver(std::function<void(const cMsg&, bool outgoing)> observer) { m_observer = std::move(observer); }
    void Observe(const cMsg& msg, bool outgoing);

    bool RunOnce(int timeoutMs);
    bool exiting = false;
    std::string name;

private:
    bool RunDeferred();
    void Accept();
    // At the limit of peers: closes the longest waiting peer that has not proved
    // itself; false when every peer has.
    bool ReclaimSlot();
    void WatchListener();
    void PauseListening();
    void OnSignal();

    cService* m_service;
    cReactor m_reactor;
    cRefusedPeers m_refused{m_reactor};
    int m_listenFd = -1;
    cReactor::WatchId m_listenWatch = 0;
    cReactor::TimerId m_listenPause = 0; // while accepting waits for descriptors
    // Traced once when it starts, not at every try.
    bool m_atChannelCap = false;
    bool m_outOfDescriptors = false;
    unsigned short m_port = 0;
    int m_signalFd = -1;
    cReactor::WatchId m_signalWatch = 0;
    // Each peer's channel with the order of its arrival.
    std::map<cChannel*, std::uint64_t> m_channels;
    std::uint64_t m_arrivals = 0;
    std::size_t m_charged = 0;
    std::vector<cMessageSink*> m_sinks;
    std::vector<cServiceClient*> m_clients;
    struct Deferred {
        cServiceClient* client; // null: a posted piece of work
        cMsg msg;
        std::function<void()> work;
    };
    std::deque<Deferred> m_deferred;
    std::map<int, std::function<void(int)>> m_children;
    std::function<void(const cMsg&, bool)> m_observer;
    bool m_observing = false;
    bool m_ending = false;
};

} // namespace fwk
