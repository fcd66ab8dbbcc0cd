#pragma once

#include "switchio/RelayConfig.h"
#include "switchio/RelayStatus.h"
#include "switchio/ccRelaisSwitchCommand.h"

#include <cstdint>
#include <string>

namespace switchIO {
class ccRelaisSwitchResponse;
class ccRelaisSwitchStatusRequest;
class ccRelaisSwitchStatusResponse;
} // namespace switchIO

namespace switchYard {

using SwitchCommand = switchIO::ccRelaisSwitchCommand::SwitchCommand;

// 64 random bits from eight draws of the framework's random source, the first draw
// most significant; only the low byte of each draw is used.
std::uint64_t CreateRandom64();

// A table's text, or the value in decimal when the table has no text for it.
template <std::size_t N> std::string TextOrNumber(const char* const (&table)[N], long long value) {
    return value >= 0 && static_cast<unsigned long long>(value) < N ? std::string(table[value])
                                                                    : std::to_string(value);
}

class IRelaisControl {
public:
    virtual void Startup() = 0;
    virtual void Shutdown() = 0;
    virtual void CyclicCheck() = 0;
    virtual void Switch(SwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer) = 0;
    virtual void Status(switchIO::ccRelaisSwitchStatusRequest* request,
                        switchIO::ccRelaisSwitchStatusResponse* answer) = 0;
    virtual void SetConfig(const switchIO::RelayConfig& config) = 0;

protected:
    ~IRelaisControl() = default;
};

// One switching relay: its switch states by priority, the state its output was
// last driven to, and what a command or a cycle does in its start-up, normal and
// shutdown state. The status is kept in the relay's status file: loaded at start-up,
// saved once a command was taken or the output changed (at the end of the relay check
// that follows, or by SaveChanged), and at shutdown, so a power loss loses nothing that
// was applied.
class cRelaisControl : public IRelaisControl {
public:
    explicit cRelaisControl(board::_RelaisNameEnum name);
    cRelaisControl(const cRelaisControl&) = delete;
    cRelaisControl& operator=(const cRelaisControl&) = delete;
    virtual ~cRelaisControl() = default;

    void Startup() override;
    void Shutdown() override;
    void CyclicCheck() override;
    void Switch(SwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer) override;
    void Status(switchIO::ccRelaisSwitchStatusRequest* request,
                switchIO::ccRelaisSwitchStatusResponse* answer) override;
    void SetConfig(const switchIO::RelayConfig& config) override;

    void Switch_intern(SwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer);
    // Moves the states' times by a step of the wall clock (0 for none) and notes the
    // clock's offset they belong to (switchIO::RelayStatus::FollowClock); the next save
    // keeps them.
    void FollowClock(std::int64_t stepMs, std::int64_t offsetMs);
    // Saves the status when it changed since the last save, or when a failed save is due
    // to be tried again. The relay check (CyclicCheck) ends with it.
    void SaveChanged();
    void SwitchRelayOutput(const switchIO::RelaySwitchState& state, bool force);

    // Why the relay's state is not as an accepted command left it, or null: the last
    // drive of the output failed, or the status could not be saved.
    const char* Unkept() const;
    static const char* const kOutputFailed;
    static const char* const kStatusNotKept;

    board::_RelaisNameEnum GetRelayName() const { return m_relayStatus.GetRelayName(); }
    const switchIO::RelayConfig& GetConfig() const { return m_relayConfig; }
    const switchIO::RelayStatus& GetStatus() const { return m_relayStatus; }

private:
    class cRelaisControlState {
    public:
        explicit cRelaisControlState(cRelaisControl& control) : m_control(control) {}
        virtual ~cRelaisControlState() = default;
        virtual void CyclicCheck() = 0;
        virtual void Switch(SwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer) = 0;

    protected:
        cRelaisControl& m_control;
    };
    class cRelaisControlStartupState : public cRelaisControlState {
    public:
        using cRelaisControlState::cRelaisControlState;
        void CyclicCheck() override;
        void Switch(SwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer) override;
    };
    class cRelaisControlNormalState : public cRelaisControlState {
    public:
        using cRelaisControlState::cRelaisControlState;
        void CyclicCheck() override;
        void Switch(SwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer) override;
    };
    class cRelaisControlShutdownState : public cRelaisControlState {
    public:
        using cRelaisControlState::cRelaisControlState;
        void CyclicCheck() override;
        void Switch(SwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer) override;
    };

    // The cycle of the normal and the shutdown state.
    void CyclicStep();
    // Records which relay's status file was damaged, what of it is dropped and what the
    // relay starts with instead.
    void TellDamagedStatus(switchIO::RelayStatus::Loaded loaded,
                           const switchIO::RelaySwitchState& actual);
    void SwitchDefault(switchIO::RelaisCommandEnum command);
    std::string NameText() const;
    // Saves the status while the relay runs; at shutdown the file keeps what was
    // applied in operation. A failed save is tried again from the cycle.
    void SaveInOperation();

    cRelaisControlState* m_pState = nullptr;
    switchIO::RelayStatus m_relayStatus;
    switchIO::RelayConfig m_relayConfig;
    bool m_bShutdown = false;
    // Set once Startup has read the status file; only then may the file be written.
    bool m_bLoaded = false;
    bool m_bWaitForSwitchCommand = true;
    cRelaisControlStartupState m_startupState{*this};
    cRelaisControlNormalState m_normalState{*this};
    cRelaisControlShutdownState m_shutdownState{*this};
    int m_outputCounter = 240;
    bool m_bOutputFailed = false;
    // The status changed since it was last saved, or since the last try failed.
    bool m_bChanged = false;
    bool m_bSavePending = false;
    std::int64_t m_saveRetryMs = 0;
    std::int64_t m_nextSaveMs = 0;
};

} // namespace switchYard
