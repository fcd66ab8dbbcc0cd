#pragma once

#include "relaiscontrol.h"

#include <array>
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
    void Switch(switchIO::ccRelaisSwitchCommand* command,
                switchIO::ccRelaisSwitchResponse* answer) override;
    // Relay names without a relay are skipped with a trace.
    void Status(switchIO::ccRelaisSwitchStatusRequest* request,
                switchIO::ccRelaisSwitchStatusResponse* answer) override;
    // A name without a relay is skipped with a trace.
    void SetConfig(board::_RelaisNameEnum name, const switchIO::RelayConfig& config) override;

    void SwitchPowerstep(SwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer);

    // The control of a relay name 0 to 3, else null.
    cRelaisControl* Control(long long name);

private:
    std::array<std::unique_ptr<cRelaisControl>, 4> m_controls;
};

} // namespace switchYard
