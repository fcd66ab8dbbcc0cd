#pragma once

#include "fwk/cMessageSink.h"
#include "fwk/cTimer.h"
#include "fwk/s_uuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The firewall ports of the HAN sockets, asked of the network service without waiting
// for its answers, so that the loop goes on serving meanwhile. The firewall keeps one
// rule per port, whatever the network: a port is open while any holder (the server or
// client of a HAN profile, in any network) holds it, opened when its first holder comes
// and closed when its last one goes. A request that is refused or gets no answer in
// time is told once per port and cause and asked again after a pause, or at once when
// its port's holders change; one that cannot be sent (no connection) is asked once the
// network service connects.
class cFirewallPorts : public fwk::cMessageSink {
public:
    // The network service's time for an answer, as for the client's synchronous
    // requests, and the pause before a failed request is asked again.
    static constexpr unsigned kAnswerMs = 3000;
    static constexpr unsigned kRetryMs = 3000;

    // Sends one request under `tid`; false when it could not be sent.
    using Ask = std::function<bool(bool open, const fwk::s_uuid& tid, const std::string& network,
                                   unsigned short port)>;
    // A request that failed, with the holder the port was (last) asked for.
    using Failed = std::function<void(bool open, const std::string& holder, unsigned short port,
                                      const std::string& error)>;

    cFirewallPorts(fwk::cService* service, Ask ask, Failed failed);
    ~cFirewallPorts() override;
    cFirewallPorts(const cFirewallPorts&) = delete;
    cFirewallPorts& operator=(const cFirewallPorts&) = delete;

    // `holder` wants the port open in `network`, or no longer; a holder lets go only of
    // its own hold.
    void Hold(const std::string& holder, const std::string& network, unsigned short port);
    void Release(const std::string& holder, unsigned short port);
    // The network service is connected: what is not as wanted is asked now.
    void OnConnected();
    // Its connection is lost: the requests in flight get no answer. At the next
    // connection every port held is asked again (a network service started anew has
    // none open) and every port let go that may be open is closed.
    void OnLost();
    // An answer of the network service; false when no request of these ports has the id.
    bool OnAnswer(const fwk::s_uuid& tid, const std::string& error);
    // True while a request waits for its answer.
    bool Asking() const;
    // Whether the network service has said the port is open.
    bool IsOpen(unsigned short port) const;

    void InitMessageMap() override;

private:
    // Unknown: a request got no answer, or the connection went while one was in flight.
    enum class State { Closed, Open, Unknown };
    struct Port {
        std::map<std::string, std::string> holders; // holder to its network
        State state = State::Closed;                // as the network service answered
        std::string network;                        // where it was asked last
        std::string holder;                         // for whom it was asked last
        fwk::s_uuid asking;                         // the request in flight, if valid
        bool askingOpen = false;
        std::int64_t askedMs = 0;
        std::int64_t retryMs = 0; // after a failure: when it is asked again, else 0
        std::string told;         // the last failure told
    };

    // Asks what is due and forgets the ports with nothing left to do.
    void Update();
    void Fail(unsigned short number, Port& port, const std::string& error);
    // Arms the timer for the next answer due or the next retry.
    void Arm();
    void OnDue(fwk::cMsg& msg);

    Ask m_ask;
    Failed m_failed;
    fwk::cTimer m_timer;
    std::map<unsigned short, Port> m_ports;
};
