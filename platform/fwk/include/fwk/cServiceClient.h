#pragma once

#include "fwk/cMessageSink.h"

#include <cstdint>
#include <set>
#include <string>

namespace fwk {

class cChannel;
class cObject;

// A client of another process's service. It connects to its service access point
// (SAP, "address:port" on loopback), names itself with its client name and proves
// with the box's bus key that it belongs to the box, as the service proves it back
// (cChannel); it counts as connected from then on. After Start keeps the
// connection: a lost or refused connection is tried again after
// "bus.reconnect-ms" milliseconds (default 1000), the wait doubling with every
// further failed try up to kLongestRetryMs (or that property, if longer), so a
// service that stays down costs its clients little. Each connection and each loss
// reaches the client as OnConnect/OnClose and then as its connect and close
// messages through DispatchMessage; answers arriving on the connection go to
// DispatchMessage too.
class cServiceClient : public cMessageSink {
public:
    // The longest wait between two tries to reach a service that is down: it is back
    // within a few seconds of its start.
    static constexpr int kLongestRetryMs = 5000;

    cServiceClient(cService* service, const std::string& clientName, const std::string& defaultSap,
                   const std::string& connectMsg, const std::string& closeMsg);
    ~cServiceClient() override;

    // False, the SAP unchanged, for a text that is no "address:port".
    bool SetSap(const std::string& sap);
    const std::string& GetSap() const { return m_sap; }
    const std::string& GetClientName() const { return m_clientName; }

    virtual bool Start();
    virtual void Stop();
    bool IsConnected() const;
    // Blocks the loop until the started client is connected, at most `timeoutMs` (real
    // time), as a synchronous call blocks it for its answer: for a caller that cannot
    // answer before the service is reached. Tries to connect at once, then when the
    // back-off is due; gives up at once when the next try would come after the wait.
    // True when connected.
    bool WaitConnected(unsigned timeoutMs);
    // True once the client has connected more than once.
    bool IsReConnected() const { return m_connectCount > 1; }
    // The wait before the next try to connect; 0 while none is due.
    int RetryDelayMs() const { return m_retryTimer != 0 ? m_retryDelayMs : 0; }
    // True when the last try to connect ended with the service refusing the client's
    // hello: the process's bus key is not the service's. Such a client still tries
    // again; one started for a single command can tell its user why it got nowhere.
    bool IsRefused() const { return m_refused; }

    // Above 0 when the message was queued; not connected or refused: below 0. The
    // payload stays in the message either way (see IGarbageCollectable.h).
    int Send(cMsg& msg);
    // Blocks the loop until everything sent so far is written to the connection, at
    // most `timeoutMs` (real time): for a process that ends right after a send.
    // True when it is written.
    bool WaitSent(unsigned timeoutMs);
    // Sends the request and blocks the loop until an answer with the request's
    // transaction id (any answer when the request has none) named one of the given
    // non-empty names arrives, or `timeoutMs` passes. Other messages arriving
    // meanwhile are handled later, in order. True with the answer in `reply`.
    bool SendSync(cMsg& request, cMsg& reply, unsigned timeoutMs, const std::string& replyName1,
                  const std::string& replyName2 = "", const std::string& replyName3 = "");

    virtual void OnConnect() {}
    virtual void OnClose() {}
    // The entry of the client's own messages; the default runs the message map.
    virtual bool DispatchMessage(cMsg& msg) { return ProcessMessageHandlers(msg); }
    // Clients take no messages from other processes' clients.
    bool ProcessMsg(cMsg& /*msg*/) override { return false; }

    // Framework side.
    // The channel's service has proved itself: the client is connected.
    void OnChannelOpen(cChannel* channel);
    void OnChannelMessage(cMsg& msg);
    void OnChannelClosed(cChannel* channel);

private:
    void Connect();
    void OnConnectEvent();
    // A try to connect has ended without a connection (`refused`: the service refused
    // the hello); the next one is due after the back-off.
    void ScheduleReconnect(bool refused = false);
    // The try the back-off planned, now.
    void Retry();
    // Frames read behind the end of a synchronous wait are handled in the loop's next
    // turn; takes over the caller's reference to the channel.
    void DrainLater(cChannel* channel);
    void AbortConnect();
    void Connected(int fd);
    void ValidateTag(cMsg& msg);

    std::string m_clientName;
    std::string m_sap;
    std::string m_connectMsg;
    std::string m_closeMsg;
    bool m_started = false;
    int m_connectFd = -1;
    std::uint64_t m_connectWatch = 0;
    std::uint64_t m_retryTimer = 0;
    std::int64_t m_retryDueMs = 0; // when the planned try is due (cClock::MonotonicMs)
    int m_retryDelayMs = 0; // the last wait; 0 once connected
    cChannel* m_channel = nullptr;
    int m_connectCount = 0;
    bool m_refused = false;
    // The tags of requests in flight: only these come back as pointers.
    std::set<cObject*> m_tags;
};

} // namespace fwk
