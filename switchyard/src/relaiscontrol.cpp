/*
 * Runs one relay: takes switch commands, chooses in each cycle what the output should show, drives
 * it and keeps the status in a file. SetConfig has to come before Startup, which picks the first
 * state from the configuration, loads the file and drives the output once. An accepted command
 * only changes the stored switch states; the next CyclicCheck picks the active one, drives the
 * output and then saves. Calls pass through m_pState, which moves from start-up to normal with the
 * first command and to shutdown at the end, where commands are refused.
 */
#include "relaiscontrol.h"

#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"

#include "fwk/cClock.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"

#include <algorithm>

namespace switchYard {

namespace {
// Outputs are driven once per change; this many calls apart a trace shows the relay
// is still being looked after (every 60 s at 250 ms).
constexpr int kOutputCounterReload = 240;

// The index is not checked, so callers must pass one of the constants below, or 0 for the reason
// of an accepted command.
const char* Result(int index) {
    return switchIO::_SwitchResultStrings[index];
}
const char* Reason(int index) {
    return switchIO::_SwitchRejectReasonStrings[index];
}
// The first two are places in the result table, the others places in the reject reason table, so
// they must follow the order of those tables.
constexpr int kAccepted = 1;
constexpr int kRejected = 2;
constexpr int kRelayNotAvailable = 3;
constexpr int kDurationInvalid = 4;
constexpr int kPriorityInvalid = 7;
constexpr int kDelayInvalid = 5;

// Adds the entry to the answer before the verdict is known, so that each way out of a caller
// leaves an entry behind. The caller then fills in the verdict through the returned pointer and
// must not delete it.
switchIO::ccRelaisSwitchResponse::SwitchResponse* NewEntry(switchIO::ccRelaisSwitchResponse* answer,
                                                           const SwitchCommand& command) {
    auto* entry = new switchIO::ccRelaisSwitchResponse::SwitchResponse;
    entry->setRelaisName(board::RelaisNameText(command.getRelaisName()));
    entry->setRelaisCommand(
        TextOrNumber(switchIO::_RelaisCommandStrings, command.getRelaisCommand()));
    answer->AddSwitchResponse(entry);
    return entry;
}

void Verdict(switchIO::ccRelaisSwitchResponse::SwitchResponse* entry, int result, int reason) {
    entry->setSwitchResult(Result(result));
    entry->setSwitchRejectReason(Reason(reason));
}

// A state that could not be saved is tried again, less often the longer the folder
// refuses it, so a full disk is not hammered and the traces stay few.
constexpr std::int64_t kFirstSaveRetryMs = 1000;
constexpr std::int64_t kLastSaveRetryMs = 30000;
} // namespace

const char* const cRelaisControl::kOutputFailed = "relay output failed";
const char* const cRelaisControl::kStatusNotKept = "status not saved, not kept over a restart";

// A draw has at most 31 bits, so one could not fill the value. Each round moves the earlier bytes
// up by eight bits.
std::uint64_t CreateRandom64() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) |
                (static_cast<std::uint64_t>(fwk::cHelper::GetRandom(0, 2147483647)) & 0xFF);
    }
    return value;
}

// The name is held twice; GetRelayName reads the one in the status, which SetConfig does not
// touch.
cRelaisControl::cRelaisControl(board::_RelaisNameEnum name) : m_relayStatus(name) {
    m_relayConfig.SetRelayName(name);
}

std::string cRelaisControl::NameText() const {
    return board::RelaisNameText(GetRelayName());
}

void cRelaisControl::Startup() {
    // The two state objects have different types, so one side is cast to their common base for the
    // conditional to compile.
    m_pState = m_relayConfig.UseDefaultStartupSwitchState()
                   ? static_cast<cRelaisControlState*>(&m_startupState)
                   : &m_normalState;
    m_bWaitForSwitchCommand = m_relayConfig.GetWaitForSwitchCommandAfterPowerOn();
    const switchIO::RelayStatus::Loaded loaded = m_relayStatus.Load();
    m_bLoaded = true;
    // Taken as a copy, because SwitchRelayOutput writes the actual state in m_relayStatus while
    // still using the state it was given.
    const switchIO::RelaySwitchState actual = *m_relayStatus.GetActualState();
    if (loaded == switchIO::RelayStatus::Loaded::state ||
        loaded == switchIO::RelayStatus::Loaded::commands) {
        TellDamagedStatus(loaded, actual);
    }
    // Forced, since the state equals the loaded actual state and would otherwise count as
    // unchanged, leaving the output undriven after a restart.
    SwitchRelayOutput(actual, true);
}

void cRelaisControl::TellDamagedStatus(switchIO::RelayStatus::Loaded loaded,
                                       const switchIO::RelaySwitchState& actual) {
    // The load keeps what it read before the damage; the output is driven to the actual
    // state that leaves, and the cycles go on from the commands it kept.
    const std::string starts = std::string("the relay starts ") +
                               (actual.GetRelayCommand() == switchIO::command_on ? "on" : "off");
    const std::string text =
        loaded == switchIO::RelayStatus::Loaded::state
            ? "its saved state and its saved active and delayed commands are dropped; " + starts +
                  " without them"
            : "its saved active and delayed commands are dropped from the damage on; " + starts +
                  ", its saved state, with the commands read before the damage";
    FWK_TRACE("SERVICE", "516", 1,
              NameText() + ": status file " + NameText() + ".dat damaged, " + text, "");
}

// The order matters: the status is saved before the last step, which may drive the default
// shutdown state. That step calls the state directly and not CyclicCheck, so no save follows and
// the file keeps the state from before the shutdown drive.
void cRelaisControl::Shutdown() {
    m_bShutdown = true;
    // A relay that never loaded its file holds nothing of it: saving would put an
    // empty status over the one the file keeps.
    if (m_bLoaded) {
        m_relayStatus.Save(m_relayConfig.GetSaveSwitchStatesDuringPowerOff());
    }
    m_pState = &m_shutdownState;
    m_pState->CyclicCheck();
}

void cRelaisControl::CyclicCheck() {
    // Before start-up no state is chosen and nothing is driven.
    if (m_pState != nullptr) {
        m_pState->CyclicCheck();
    }
    SaveChanged();
}

void cRelaisControl::SaveChanged() {
    // Before start-up nothing of the file is known, so nothing may be written over it.
    if (!m_bLoaded) {
        return;
    }
    // A new change is saved at once, even while a retry is waiting. The flag is cleared before the
    // try, so a failed save waits for m_nextSaveMs instead of being repeated on each call. The
    // monotonic clock keeps that wait unaffected by steps of the wall clock.
    if (m_bChanged || (m_bSavePending && fwk::cClock::MonotonicMs() >= m_nextSaveMs)) {
        m_bChanged = false;
        SaveInOperation();
    }
}

const char* cRelaisControl::Unkept() const {
    // A failed output is named first when both troubles exist.
    return m_bOutputFailed ? kOutputFailed : m_bSavePending ? kStatusNotKept : nullptr;
}

void cRelaisControl::Switch(SwitchCommand* command, switchIO::ccRelaisSwitchResponse* answer) {
    if (m_pState == nullptr) {
        // Before start-up the relay has no state that could take the command.
        Verdict(NewEntry(answer, *command), kRejected, kRelayNotAvailable);
        return;
    }
    m_pState->Switch(command, answer);
}

// A step of 0 passes on the offset but does not by itself cause a save.
void cRelaisControl::FollowClock(std::int64_t stepMs, std::int64_t offsetMs) {
    m_relayStatus.FollowClock(stepMs, offsetMs);
    m_bChanged = m_bChanged || stepMs != 0;
}

void cRelaisControl::Status(switchIO::ccRelaisSwitchStatusRequest* /*request*/,
                            switchIO::ccRelaisSwitchStatusResponse* answer) {
    FWK_TRACE("SERVICE", "531", 0, NameText() + ": cRelaisControl::Status called", "");
    answer->AddRelayStatus(m_relayStatus);
}

// Startup alone reads the choice of the first state and whether to wait for a command; a later
// change of those two has no effect. The other settings are read again at each use.
void cRelaisControl::SetConfig(const switchIO::RelayConfig& config) {
    m_relayConfig = config;
}

// Checks run in order and the first that fails gives the reason; a rejected command leaves the
// switch states and the wait flag as they were. Acceptance means stored, not switched: the output
// follows in a later cycle.
void cRelaisControl::Switch_intern(SwitchCommand* command,
                                   switchIO::ccRelaisSwitchResponse* answer) {
    auto* entry = NewEntry(answer, *command);
    if (command->getRelaisName() != GetRelayName()) {
        Verdict(entry, kRejected, kRelayNotAvailable);
        return;
    }
    // A command without an entry in the command table cannot be told what to do.
    if (command->getRelaisCommand() < switchIO::command_none ||
        command->getRelaisCommand() > switchIO::command_discard) {
        Verdict(entry, kRejected, kRelayNotAvailable);
        return;
    }
    // A priority above the highest would pin the relay against every other command.
    if (command->getPriority() > switchIO::kMaxPriority) {
        Verdict(entry, kRejected, kPriorityInvalid);
        return;
    }
    // Handled before duration and delay are read, so their texts do not matter for a discard. It
    // is accepted whether or not a state of that priority existed, and it ends the wait for a
    // first command too.
    if (command->getRelaisCommand() == switchIO::command_discard) {
        m_relayStatus.RemoveSwitchState(static_cast<signed char>(command->getPriority()));
        Verdict(entry, kAccepted, 0);
        m_bWaitForSwitchCommand = false;
        m_bChanged = true;
        return;
    }
    // Until it is handed to m_relayStatus the state belongs to this method, so each rejection
    // below has to delete it.
    auto* state = new switchIO::RelaySwitchState(command->getRelaisCommand());
    state->SetPriority(command->getPriority());

    fwk::cTime duration;
    bool infinite = false;
    if (!switchIO::ReadDuration(command->getDuration(), duration, infinite)) {
        delete state;
        Verdict(entry, kRejected, kDurationInvalid);
        return;
    }
    if (infinite) {
        state->SetInfinite();
    } else {
        state->SetDuration(duration);
    }

    // The delay text gives a range, from which the actual delay is picked at random: with a range
    // of 60000 ms and a random value of 125000 the relay waits 5000 ms. The result is always below
    // the range. A range of 0 is left out, as the remainder would divide by zero. A nonzero forced
    // value replaces the draw and makes the delay repeatable.
    std::uint64_t delayMs = 0;
    const std::string delayText = command->getActivationDelay();
    if (!delayText.empty()) {
        bool ok = false;
        const fwk::cTime delay = fwk::cTime::CreateFromRelativeString(delayText, ok);
        if (!ok) {
            delete state;
            Verdict(entry, kRejected, kDelayInvalid);
            return;
        }
        const auto range = static_cast<std::uint64_t>(delay.ToMilliSeconds());
        if (range != 0) {
            const std::uint64_t random =
                command->getForceRandom() != 0 ? command->getForceRandom() : CreateRandom64();
            delayMs = random % range;
        }
        FWK_TRACE("SERVICE", "510", 0,
                  NameText() + ": activationDelay=" +
                      fwk::FormatString("%i", static_cast<int>(delayMs / 1000)),
                  "");
    }
    state->SetActivationDelay(fwk::cTime::FromMilliSeconds(static_cast<std::int64_t>(delayMs)));
    m_relayStatus.SetRelaySwitchState(state);
    Verdict(entry, kAccepted, 0);
    m_bWaitForSwitchCommand = false;
    m_bChanged = true;
}

void cRelaisControl::SwitchDefault(switchIO::RelaisCommandEnum command) {
    SwitchRelayOutput(switchIO::RelaySwitchState(command), false);
}

// The first matching case wins: the shutdown default, then the start-up default while no command
// was accepted, then the active switch state. A relay that waits without a start-up default
// matches none and keeps its output. Once a command was accepted and no state is active, the
// start-up default applies even if its use at start-up is switched off.
void cRelaisControl::CyclicStep() {
    if (m_bShutdown && m_relayConfig.UseDefaultShutdownSwitchState()) {
        SwitchDefault(m_relayConfig.GetDefaultShutdownSwitchState());
    } else if (m_bWaitForSwitchCommand && m_relayConfig.UseDefaultStartupSwitchState()) {
        SwitchDefault(m_relayConfig.GetDefaultStartupSwitchState());
    } else if (!m_bWaitForSwitchCommand) {
        // Has to run before the active state is asked for, so that the choice rests on the states
        // as they are now.
        m_relayStatus.performCyclicCheck();
        const switchIO::RelaySwitchState* active = m_relayStatus.GetActualActiveState();
        if (active != nullptr) {
            // Copied for the same reason as in Startup: the pointer leads into the status that
            // SwitchRelayOutput is about to change.
            const switchIO::RelaySwitchState chosen = *active;
            SwitchRelayOutput(chosen, false);
        } else {
            SwitchDefault(m_relayConfig.GetDefaultStartupSwitchState());
        }
    }
}

// Called in each cycle, but the board is driven only when forced, on a change of command, or after
// a failure. A state with the same command and another priority is therefore taken over as the
// actual state without driving or asking for a save.
void cRelaisControl::SwitchRelayOutput(const switchIO::RelaySwitchState& state, bool force) {
    const bool changed =
        state.GetRelayCommand() != m_relayStatus.GetActualState()->GetRelayCommand();
    bool driven = true;
    // A drive that failed is repeated until the output follows.
    if (force || changed || m_bOutputFailed) {
        const int offDelayMs = fwk::fwkProperties().GetArgInt32ForKey("OutputOffDelayMs", 300);
        const bool on = state.GetRelayCommand() == switchIO::command_on;
        driven = board::SwitchRelais(GetRelayName(), on, offDelayMs);
        FWK_TRACE("SERVICE", "500", 0,
                  "Switching Relay " + NameText() + " = " + (driven ? "true" : "false"),
                  on ? "on" : "off");
        // Told once per run of failures; m_bOutputFailed still holds the result of the drive
        // before this one, so it must be set after this check.
        if (!driven && !m_bOutputFailed) {
            FWK_TRACE("SERVICE", "501", 1,
                      NameText() + ": switching " + (on ? "on" : "off") + " failed", "");
        }
        m_bOutputFailed = !driven;
    }
    if (--m_outputCounter <= 0) {
        m_outputCounter = kOutputCounterReload;
        FWK_TRACE("SERVICE", "500", 0, "Switching Relay " + NameText() + " recupernation", "");
    }
    // The actual state is what the output shows: a failed drive leaves it as it was.
    if (driven) {
        m_relayStatus.SetActualState(&state);
        m_bChanged = m_bChanged || changed;
    }
}

// After Shutdown has begun this writes nothing, so the file saved there stays as it is.
void cRelaisControl::SaveInOperation() {
    if (m_bShutdown) {
        return;
    }
    if (m_relayStatus.Save(m_relayConfig.GetSaveSwitchStatesDuringPowerOff())) {
        if (m_bSavePending) {
            FWK_TRACE("SERVICE", "515", 2, NameText() + ": status saved again", "");
        }
        m_bSavePending = false;
        return;
    }
    if (!m_bSavePending) {
        FWK_TRACE("SERVICE", "514", 1, NameText() + ": " + kStatusNotKept + "; saving again later",
                  "");
        m_saveRetryMs = kFirstSaveRetryMs;
    } else {
        // The waits go 1, 2, 4, 8 and 16 s, then stay at 30 s, since 32 would pass the limit. A
        // save tried early because of a new change lengthens the wait as well when it fails.
        m_saveRetryMs = std::min(2 * m_saveRetryMs, kLastSaveRetryMs);
    }
    m_bSavePending = true;
    m_nextSaveMs = fwk::cClock::MonotonicMs() + m_saveRetryMs;
}

void cRelaisControl::cRelaisControlStartupState::CyclicCheck() {
    if (m_control.m_relayConfig.UseDefaultStartupSwitchState()) {
        m_control.SwitchDefault(m_control.m_relayConfig.GetDefaultStartupSwitchState());
    }
}

// The relay goes to normal even when the command was rejected. The wait flag is then still set, so
// CyclicStep goes on driving the start-up default until a command is accepted.
void cRelaisControl::cRelaisControlStartupState::Switch(SwitchCommand* command,
                                                        switchIO::ccRelaisSwitchResponse* answer) {
    m_control.Switch_intern(command, answer);
    m_control.m_pState = &m_control.m_normalState;
}

void cRelaisControl::cRelaisControlNormalState::CyclicCheck() {
    m_control.CyclicStep();
}

void cRelaisControl::cRelaisControlNormalState::Switch(SwitchCommand* command,
                                                       switchIO::ccRelaisSwitchResponse* answer) {
    m_control.Switch_intern(command, answer);
}

// Same step as in normal operation; m_bShutdown makes it prefer the shutdown default. Without such
// a default the switch states go on being followed.
void cRelaisControl::cRelaisControlShutdownState::CyclicCheck() {
    m_control.CyclicStep();
}

// The command is not looked at, so the entry carries just the verdict, without relay name or
// command text.
void cRelaisControl::cRelaisControlShutdownState::Switch(SwitchCommand* /*command*/,
                                                         switchIO::ccRelaisSwitchResponse* answer) {
    auto* entry = new switchIO::ccRelaisSwitchResponse::SwitchResponse;
    Verdict(entry, kRejected, kRelayNotAvailable);
    answer->AddSwitchResponse(entry);
}

} // namespace switchYard
