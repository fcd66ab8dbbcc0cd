/*
 * Turns relay requests into calls on four relay controls, one for each single relay. A request
 * names single relays or power-step groups; a group is split into one command per relay, one of
 * them on. Startup comes first, because later checks measure steps of the wall clock against the
 * offset it takes. Switch saves the changed states itself, while SwitchAndCheck leaves that to the
 * relay check it runs and then marks the answer by what that check found.
 */
#include "relaisinterlock.h"

#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusRequest.h"

#include "fwk/cTracepoint.h"

#include <vector>

namespace switchYard {

namespace {
using switchIO::RelaisCommandEnum;

// The relays of a power-step group, in switching order, and the one of them that
// is on for a power in percent; the others are off.
std::vector<board::_RelaisNameEnum> GroupRelays(board::_RelaisNameEnum group) {
    // A relay's position in the list is the index RelayOn returns, so the two functions must
    // change together. Other names get the pair of power_w.
    switch (group) {
    case board::power_4:
        return {board::relay_s1, board::relay_s2, board::relay_w1, board::relay_w2};
    case board::power_s:
        return {board::relay_s1, board::relay_s2};
    default:
        return {board::relay_w1, board::relay_w2};
    }
}

std::size_t RelayOn(board::_RelaisNameEnum group, unsigned percent) {
    if (group == board::power_4) {
        // For power_4, 60 percent gives index 2, so relay_w1 is on and the other three are off; 0
        // percent still gives index 0, not a group that is off.
        return percent <= 29 ? 0 : percent <= 59 ? 1 : percent <= 99 ? 2 : 3;
    }
    return percent <= 99 ? 0 : 1;
}
} // namespace

cRelaisInterlock::cRelaisInterlock() : m_clockOffsetMs(switchIO::WallClockOffsetMs()) {
    // The enum values serve as array indexes, and the loops below call the controls without a null
    // check, so no slot may stay empty.
    for (int name = board::relay_s1; name <= board::relay_w2; ++name) {
        m_controls[static_cast<std::size_t>(name)] =
            std::make_unique<cRelaisControl>(static_cast<board::_RelaisNameEnum>(name));
    }
}

// The wide signed parameter lets a negative or oversized name fail the range test instead of
// wrapping into a valid index. The pointer stays owned by this object.
cRelaisControl* cRelaisInterlock::Control(long long name) {
    return name >= 0 && name < static_cast<long long>(m_controls.size())
               ? m_controls[static_cast<std::size_t>(name)].get()
               : nullptr;
}

void cRelaisInterlock::Startup() {
    // Each relay takes its loaded times into the wall clock as it is now.
    m_clockOffsetMs = switchIO::WallClockOffsetMs();
    for (auto& control : m_controls) {
        control->Startup();
    }
}

void cRelaisInterlock::CheckClock() {
    const std::int64_t offset = switchIO::WallClockOffsetMs();
    // The offset stays the same while both clocks run alike, so a change of it is a step of the
    // wall clock: from 5000 to 3605000 is one hour forward.
    std::int64_t step = offset - m_clockOffsetMs;
    // Taken over even when the change is too small to count, so slow drift does not add up until
    // it passes for a step.
    m_clockOffsetMs = offset;
    if (step > -switchIO::kClockStepMs && step < switchIO::kClockStepMs) {
        step = 0;
    } else {
        FWK_TRACE("SWITCHYARD", "109", 0, "wall clock stepped by " + std::to_string(step) + " ms",
                  "");
    }
    // Every relay notes the offset, so that a status saved before the next check has its
    // clock record name the clock its times belong to.
    for (auto& control : m_controls) {
        control->FollowClock(step, offset);
    }
    if (step != 0 && m_onClockStep) {
        m_onClockStep(step);
    }
}

void cRelaisInterlock::Shutdown() {
    for (auto& control : m_controls) {
        control->Shutdown();
    }
}

void cRelaisInterlock::CyclicCheck() {
    // The clock goes first: the relays' times must be moved for a step before the controls check
    // them, or a duration could end early or late.
    CheckClock();
    for (auto& control : m_controls) {
        control->CyclicCheck();
    }
}

void cRelaisInterlock::Switch(switchIO::ccRelaisSwitchCommand* command,
                              switchIO::ccRelaisSwitchResponse* answer) {
    Apply(command, answer);
    // Saving waits until the whole command is taken in, so a relay named by several entries is
    // saved in its final state.
    for (auto& control : m_controls) {
        control->SaveChanged();
    }
}

void cRelaisInterlock::SwitchAndCheck(switchIO::ccRelaisSwitchCommand* command,
                                      switchIO::ccRelaisSwitchResponse* answer) {
    Apply(command, answer);
    // Has to come before MarkUnkept, which reads from the controls what this check could not
    // switch or save.
    CyclicCheck();
    MarkUnkept(answer);
}

void cRelaisInterlock::Apply(switchIO::ccRelaisSwitchCommand* command,
                             switchIO::ccRelaisSwitchResponse* answer) {
    FWK_TRACE("SWITCHYARD", "105", 0, "cRelaisInterlock::Switch, command: " + command->ToString(""),
              "");
    for (auto it = command->GetSwitchCommandListIterator();
         it != command->GetSwitchCommandListEnd(); ++it) {
        SwitchCommand* entry = *it;
        const auto name = static_cast<unsigned>(entry->getRelaisName());
        if (name <= board::relay_w2) {
            entry->setForceRandom(0);
            Control(name)->Switch(entry, answer);
        } else if (name >= board::power_4 && name <= board::power_w) {
            SwitchPowerstep(entry, answer);
        } else {
            FWK_TRACE("SWITCHYARD", "103", 1,
                      "cRelaisInterlock::Switch relay name out of range: " + std::to_string(name),
                      "");
            // Ends the whole command: entries before this one stay applied, later ones are not
            // looked at.
            return;
        }
    }
}

void cRelaisInterlock::SwitchPowerstep(SwitchCommand* command,
                                       switchIO::ccRelaisSwitchResponse* answer) {
    FWK_TRACE("SWITCHYARD", "106", 0,
              "cRelaisInterlock::SwitchPowerstep, command: " + command->ToString(""), "");
    const board::_RelaisNameEnum group = command->getRelaisName();
    const std::vector<board::_RelaisNameEnum> relays = GroupRelays(group);
    const std::size_t on = RelayOn(group, command->getPowerPercent());
    const bool discard = command->getRelaisCommand() == switchIO::command_discard;
    // One random value for the whole group, so its relays share one activation delay.
    const std::uint64_t random = command->getActivationDelay().size() > 1 ? CreateRandom64() : 0;
    for (std::size_t i = 0; i < relays.size(); ++i) {
        SwitchCommand single;
        single.setRelaisName(relays[i]);
        // For power_s, 50 percent sends on to relay_s1 and off to relay_s2. Unless the group
        // command is a discard, the percentage alone decides.
        single.setRelaisCommand(discard   ? switchIO::command_discard
                                : i == on ? switchIO::command_on
                                          : switchIO::command_off);
        single.setDuration(command->getDuration());
        single.setPriority(command->getPriority());
        single.setActivationDelay(command->getActivationDelay());
        single.setForceRandom(random);
        Control(relays[i])->Switch(&single, answer);
    }
}

void cRelaisInterlock::MarkUnkept(switchIO::ccRelaisSwitchResponse* answer) {
    for (auto it = answer->GetSwitchResponseListIterator(); it != answer->GetSwitchResponseListEnd();
         ++it) {
        if ((*it)->getSwitchResult() != switchIO::_SwitchResultStrings[1]) {
            continue;
        }
        for (auto& control : m_controls) {
            const char* unkept = control->Unkept();
            // The answer holds names as text, so the control's name is compared as text. Two
            // accepted entries of one relay both get the reason.
            if (unkept != nullptr && (*it)->getRelaisName() == board::RelaisNameText(control->GetRelayName())) {
                (*it)->setSwitchRejectReason(unkept);
            }
        }
    }
}

void cRelaisInterlock::Status(switchIO::ccRelaisSwitchStatusRequest* request,
                              switchIO::ccRelaisSwitchStatusResponse* answer) {
    for (int i = 0; i < request->getRelaisNameCount(); ++i) {
        const board::_RelaisNameEnum name = request->getRelaisName(i);
        cRelaisControl* control = Control(name);
        if (control == nullptr) {
            FWK_TRACE("SWITCHYARD", "107", 1,
                      "cRelaisInterlock::Status no relay of name " + std::to_string(name), "");
            continue;
        }
        control->Status(request, answer);
    }
}

void cRelaisInterlock::SetConfig(board::_RelaisNameEnum name, const switchIO::RelayConfig& config) {
    cRelaisControl* control = Control(name);
    if (control == nullptr) {
        FWK_TRACE("SWITCHYARD", "108", 1,
                  "cRelaisInterlock::SetConfig no relay of name " + std::to_string(name), "");
        return;
    }
    control->SetConfig(config);
}

} // namespace switchYard
