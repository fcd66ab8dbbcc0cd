#pragma once

#include "relaiscontrol.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace switchYard {

class IRelaisInterlock {
public:
    virtual void Startup() = 0;
    virtual void Shutdown() = 0;
    virtual void CyclicCheck() = 0;
    virtual void Switch(switchIO::ccRelaisSwitchCommand* command,
                        switchIO::ccRelaisSwitchResponse* answer) = 0;
    virtual void Status(switchIO::ccRelaisSwitchStatusRequest* request,
                        switchIO::ccRelaisSwitchStatusResponse* answer) = 0;
    virtual void SetConfig(board::_RelaisNameEnum name, const switchIO::RelayConfig& config) = 0;

protected:
    ~IRelaisInterlock() = default;
};

// The four switching relays and the power-step groups that drive them together.
class cRelaisInterlock : public IRelaisInterlock {
public:
    cRelaisInterlock();
    virtual ~cRelaisInterlock() = default;

    void Startup() override;
    void Shutdown() override;
    void CyclicCheck() override;
    // The commands, and each changed relay status saved before it returns.
    void Switch(switchIO::ccRelaisSwitchCommand* command,
                switchIO::ccRelaisSwitchResponse* answer) override;
    // A switch request as the relay manager serves it: the commands, at once the relay
    // check (which saves each changed status once, the new output included), then the
    // answer entries marked as MarkUnkept says.
    void SwitchAndCheck(switchIO::ccRelaisSwitchCommand* command,
                        switchIO::ccRelaisSwitchResponse* answer);
    // Relay names without a relay are skipped with a trace.
    void Status(switchIO::ccRelaisSwitchStatusRequest* request,
                switchIO::ccRelaisSwitchStatusResponse* answer) override;
    // A name without a relay is skipped with a trace.
    void SetConfig(board::_RelaisNameEnum name, const switchIO::RelayConfig& config) override;

    void SwitchPowerstep(SwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer);
    // After the relay check that follows a request: an accepted entry of a relay whose
    // output failed or whose status could not be saved says so in its reason.
    void MarkUnkept(switchIO::ccRelaisSwitchResponse* answer);

    // The control of a relay name 0 to 3, else null.
    cRelaisControl* Control(long long name);

    // Told the size of every step of the wall clock that a check notices, after the
    // relays' times have been moved by it.
    void SetClockStepHandler(std::function<void(std::int64_t)> handler) {
        m_onClockStep = std::move(handler);
    }

private:
    // Takes the commands into the relays' states; nothing is saved yet.
    void Apply(switchIO::ccRelaisSwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer);
    // Durations and activation delays are kept as wall-clock times (they must outlast a
    // power loss), so a step of the wall clock, by NTP or by hand, would end or lengthen
    // them; measured against the monotonic clock (switchIO::RelayClock.h), every step is
    // undone on them, also one taken while the relay manager was down (the clock record
    // beside each status file names the clock its times belong to).
    void CheckClock();

    std::array<std::unique_ptr<cRelaisControl>, 4> m_controls;
    std::int64_t m_clockOffsetMs; // wall minus monotonic time at the last check
    std::function<void(std::int64_t)> m_onClockStep;
};

} // namespace switchYard
