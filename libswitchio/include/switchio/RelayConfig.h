/*
 * Holds the settings of one relay and declares their byte, XML and text forms. The accessors work
 * straight on the members and check no ranges, apart from the index of the soft-start waiting
 * times. Copying is written by hand because the soft-start settings stay out of it. A new setting
 * therefore has to be added to the copy operations and to each form that should carry it, or it is
 * silently lost there.
 */
#pragma once

#include "switchio/RelayTypes.h"

#include "fwk/ISerialize.h"
#include "fwk/RegisterObject.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"

#include <string>

namespace switchIO {

// The configuration of one relay: the commands it takes at start-up and shutdown
// and whether they apply, a random activation-delay range, whether its switch states
// survive power-off, and whether it waits for a command after power-on.
class RelayConfig : public fwk::ISerialize {
public:
    RelayConfig() = default;
    // Copies the relay's settings; the soft-start settings keep their defaults.
    RelayConfig(const RelayConfig& other);
    RelayConfig& operator=(const RelayConfig& other);
    ~RelayConfig() override = default;

    static std::string sTypeName() { return "RelayConfig"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;

    board::_RelaisNameEnum GetRelayName() const { return m_relayName; }
    void SetRelayName(board::_RelaisNameEnum name) { m_relayName = name; }
    RelaisCommandEnum GetDefaultStartupSwitchState() const { return m_defaultStartupSwitchState; }
    void SetDefaultStartupSwitchState(RelaisCommandEnum command) {
        m_defaultStartupSwitchState = command;
    }
    RelaisCommandEnum GetDefaultShutdownSwitchState() const { return m_defaultShutdownSwitchState; }
    void SetDefaultShutdownSwitchState(RelaisCommandEnum command) {
        m_defaultShutdownSwitchState = command;
    }
    int GetDefaultActivationDelayRandomRangeSeconds() const {
        return m_activationDelayRandomRangeSecondsDefault;
    }
    // Takes an unsigned value but stores an int, as the getter returns it: values up to 2147483647
    // read back unchanged.
    void SetDefaultActivationDelayRandomRangeSeconds(unsigned int seconds) {
        m_activationDelayRandomRangeSecondsDefault = static_cast<int>(seconds);
    }
    bool UseDefaultStartupSwitchState() const { return m_useDefaultStartupSwitchState; }
    void SetUseDefaultStartupSwitchState(bool use) { m_useDefaultStartupSwitchState = use; }
    bool UseDefaultShutdownSwitchState() const { return m_useDefaultShutdownSwitchState; }
    void SetUseDefaultShutdownSwitchState(bool use) { m_useDefaultShutdownSwitchState = use; }
    bool GetSaveSwitchStatesDuringPowerOff() const { return m_saveSwitchStatesDuringPowerOff; }
    void SetSaveSwitchStatesDuringPowerOff(bool save) { m_saveSwitchStatesDuringPowerOff = save; }
    bool GetWaitForSwitchCommandAfterPowerOn() const { return m_waitForSwitchCommandAfterPowerOn; }
    void SetWaitForSwitchCommandAfterPowerOn(bool wait) {
        m_waitForSwitchCommandAfterPowerOn = wait;
    }

    // Soft start: set only, in no form, not copied.
    void SetSoftstartEnable(bool enable) { m_softstartEnable = enable; }
    void SetSoftstartEvent(std::string event) { m_softstartEvent = event; }
    // An index outside 0 to 3 is ignored.
    void SetSoftstartWaittime(int index, unsigned short waittime);

private:
    // Stays at relay_none until SetRelayName is called, so a default-constructed configuration
    // belongs to no relay.
    RelayName m_relayName{board::relay_none};
    RelayCommand m_defaultStartupSwitchState{command_off};
    RelayCommand m_defaultShutdownSwitchState{command_off};
    fwk::s_basic_int<int> m_activationDelayRandomRangeSecondsDefault;
    // Off by default while the shutdown flag below is on: a fresh configuration applies its
    // shutdown command, which is off, but not its start-up command.
    fwk::s_bool m_useDefaultStartupSwitchState{false};
    fwk::s_bool m_useDefaultShutdownSwitchState{true};
    fwk::s_bool m_saveSwitchStatesDuringPowerOff{true};
    fwk::s_bool m_waitForSwitchCommandAfterPowerOn{false};
    fwk::s_bool m_softstartEnable{false};
    fwk::s_string m_softstartEvent;
    // One waiting time for each index from 0 to 3; the setter's bounds must change together with
    // this size.
    fwk::s_basic_int<unsigned short> m_softstartWaittime[4];
};

// Only a declaration, so that including the header creates no object; exactly one source file has
// to define it.
extern fwk::RegisterObject<RelayConfig> r_RelayConfig;

} // namespace switchIO
