/*
 * Keeps for each port who holds it beside what the network service last said, and asks for the
 * difference. Hold, Release and OnConnected clear a pause and run Update, which keeps at most one
 * request per port in flight. OnAnswer or, when the time is up, OnDue ends that request and runs
 * Update again. Arm sets the one timer to the earliest deadline of all ports.
 */
#include "cFirewallPorts.h"

#include "fwk/cClock.h"
#include "fwk/cMsg.h"
#include "linkio/cLinkClient.h"

#include <algorithm>

namespace {
const char* const kDueMsg = "HOMEWARD::FIREWALL-DUE";
} // namespace

cFirewallPorts::cFirewallPorts(fwk::cService* service, Ask ask, Failed failed)
    : fwk::cMessageSink(service, "firewallPorts"), m_ask(std::move(ask)),
      m_failed(std::move(failed)), m_timer(service, false, this) {
    // Not registered with the service: only its own timer reaches it, never a peer.
}

cFirewallPorts::~cFirewallPorts() {
    m_timer.Stop();
}

void cFirewallPorts::InitMessageMap() {
    AddEntry(kDueMsg, &cFirewallPorts::OnDue, nullptr);
}

// A port not seen before starts Closed, so Update finds it not as wanted and asks. A further
// holder of an open port causes no request, and neither does a new network for it.
void cFirewallPorts::Hold(const std::string& holder, const std::string& network,
                          unsigned short port) {
    Port& held = m_ports[port];
    held.holders[holder] = network;
    held.retryMs = 0; // a change is asked at once
    Update();
}

void cFirewallPorts::Release(const std::string& holder, unsigned short port) {
    auto found = m_ports.find(port);
    if (found != m_ports.end() && found->second.holders.erase(holder) != 0) {
        found->second.retryMs = 0;
        Update();
    }
}

void cFirewallPorts::OnConnected() {
    for (auto& entry : m_ports) {
        entry.second.retryMs = 0;
    }
    Update();
}

void cFirewallPorts::OnLost() {
    for (auto& entry : m_ports) {
        Port& port = entry.second;
        // Closed with nothing in flight is the one state that a lost connection leaves standing.
        // Unknown matches neither goal, so the next Update asks to open or close the port,
        // whichever its holders call for.
        if (port.state != State::Closed || port.asking.IsValid()) {
            port.state = State::Unknown;
        }
        port.asking = fwk::s_uuid();
        port.retryMs = 0;
    }
    Arm();
}

bool cFirewallPorts::OnAnswer(const fwk::s_uuid& tid, const std::string& error) {
    for (auto& [number, port] : m_ports) {
        if (!port.asking.IsValid() || port.asking != tid) {
            continue;
        }
        if (error.empty()) {
            port.asking = fwk::s_uuid();
            // The state follows what was asked, not what is wanted now: if the last holder went
            // meanwhile, it becomes Open and Update then asks to close.
            port.state = port.askingOpen ? State::Open : State::Closed;
            port.told.clear();
        } else {
            Fail(number, port, error);
        }
        Update();
        return true;
    }
    return false;
}

bool cFirewallPorts::Asking() const {
    return std::any_of(m_ports.begin(), m_ports.end(),
                       [](const auto& entry) { return entry.second.asking.IsValid(); });
}

bool cFirewallPorts::IsOpen(unsigned short port) const {
    auto found = m_ports.find(port);
    return found != m_ports.end() && found->second.state == State::Open;
}

void cFirewallPorts::Update() {
    const std::int64_t now = fwk::cClock::MonotonicMs();
    for (auto it = m_ports.begin(); it != m_ports.end();) {
        Port& port = it->second;
        const bool wanted = !port.holders.empty();
        if (!port.asking.IsValid() && port.state == (wanted ? State::Open : State::Closed)) {
            port.retryMs = 0;
            it = wanted ? std::next(it) : m_ports.erase(it);
            continue;
        }
        if (!port.asking.IsValid() && port.retryMs == 0) {
            // A port to be closed has no holders left, so network and holder stay those of the
            // last request to open it.
            if (wanted) {
                port.holder = port.holders.begin()->first;
                port.network = port.holders.begin()->second;
            }
            const fwk::s_uuid tid = fwk::s_uuid::Create();
            // When sending fails, asking stays invalid and retryMs 0, so Arm sets no timer for the
            // port; a later Update, such as OnConnected's, tries again.
            if (m_ask(wanted, tid, port.network, it->first)) {
                port.asking = tid;
                port.askingOpen = wanted;
                port.askedMs = now;
            }
        }
        ++it;
    }
    Arm();
}

void cFirewallPorts::Fail(unsigned short number, Port& port, const std::string& error) {
    port.asking = fwk::s_uuid();
    port.retryMs = fwk::cClock::MonotonicMs() + kRetryMs;
    if (error != port.told) {
        port.told = error;
        m_failed(port.askingOpen, port.holder, number, error);
    }
}

void cFirewallPorts::Arm() {
    std::int64_t due = 0;
    for (const auto& entry : m_ports) {
        const Port& port = entry.second;
        // Example: a request asked at 10000 is due at 13000 and another port's retry at 12000, so
        // due becomes 12000; with the clock at 11500 the wait is 500 ms.
        const std::int64_t next = port.asking.IsValid() ? port.askedMs + kAnswerMs : port.retryMs;
        if (next != 0 && (due == 0 || next < due)) {
            due = next;
        }
    }
    if (due == 0) {
        m_timer.Stop();
        return;
    }
    // A deadline already past must give 0: a negative wait would turn huge as unsigned.
    const std::int64_t waitMs = std::max<std::int64_t>(0, due - fwk::cClock::MonotonicMs());
    m_timer.Start(static_cast<unsigned>(waitMs), kDueMsg);
}

void cFirewallPorts::OnDue(fwk::cMsg& /*msg*/) {
    const std::int64_t now = fwk::cClock::MonotonicMs();
    for (auto& [number, port] : m_ports) {
        if (port.asking.IsValid() && port.askedMs + kAnswerMs <= now) {
            // The network service may still do it: whether the port is open is not known.
            port.state = State::Unknown;
            Fail(number, port, linkClient::cLinkClient::kRequestTimeout);
        } else if (port.retryMs != 0 && port.retryMs <= now) {
            // Update passes over a port while retryMs is set; clearing it lets the request go out
            // below.
            port.retryMs = 0;
        }
    }
    Update();
}
