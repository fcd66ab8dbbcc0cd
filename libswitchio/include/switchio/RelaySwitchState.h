#pragma once

#include "switchio/RelayClock.h"
#include "switchio/RelayTypes.h"

#include "fwk/cTime.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"

#include <libxml/tree.h>

#include <cstdint>
#include <string>

namespace switchIO {

// One switching request held for a relay: a command with its priority, the time it
// takes effect and the time it ends unless it is infinite. It has no version of its
// own: its forms are read with the version of the object that holds it.
class RelaySwitchState {
public:
    // Command none, priority 0, both times now, infinite.
    RelaySwitchState();
    // The command, priority 0, both times the default time, infinite.
    explicit RelaySwitchState(RelaisCommandEnum command);

    RelaisCommandEnum GetRelayCommand() const { return m_relayCommand; }
    unsigned char GetPriority() const { return m_priority; }
    fwk::cTime GetEndTime() const { return m_endTime; }
    fwk::cTime GetActivationTime() const { return m_activationTime; }
    bool IsInfinite() const { return m_infinite; }
    // Milliseconds from now to the end time, 0 once it has passed, whether or not
    // the state is infinite.
    std::int64_t GetDuration() const;
    // Milliseconds from now to the activation time, 0 once it has come.
    std::int64_t GetActivationDelay() const;

    void SetRelayCommand(RelaisCommandEnum command) { m_relayCommand = command; }
    void SetPriority(unsigned char priority) { m_priority = priority; }
    // Ends the state `duration` from now; it is no longer infinite.
    void SetDuration(fwk::cTime duration);
    // Lets the state take effect `delay` from now.
    void SetActivationDelay(fwk::cTime delay);
    void SetInfinite() { m_infinite = true; }
    // Moves the end and activation times by a step of the wall clock, so that what
    // remains of the state stays as it was; only times set under this process's clock
    // move (set here, or loaded as of this boot's clock: TakeClock). Times of another
    // boot stay absolute, and an unset (zero) time stays unset.
    void ShiftTimes(std::int64_t ms);
    // Takes times read from a status file into this process's clock, as the file's clock
    // record says (ClockShift): this boot's move by the step taken since the file was
    // written, another boot's are absolute from now on.
    void TakeClock(const ClockShift& clock);
    // Whether the times are of this process's clock, so that a step moves them.
    bool TimesOfThisClock() const { return m_timesFromThisClock; }

    bool Serialize(fwk::cSerializeBuffer& buffer) const;
    bool Deserialize(int version, fwk::cSerializeBuffer& buffer);
    bool Serialize(xmlNode*& node, const char* name) const;
    bool Deserialize(int version, xmlNode*& node, std::string& error);
    std::string ToString(const std::string& format) const;

private:
    RelayCommand m_relayCommand;
    fwk::s_basic_int<unsigned char> m_priority;
    fwk::cTime m_endTime;
    fwk::cTime m_activationTime;
    fwk::s_bool m_infinite{true};
    // The times were set under this process's clock (SetDuration, SetActivationDelay,
    // or loaded from a status file whose clock record says so); a copy keeps it. It is no
    // part of any form.
    bool m_timesFromThisClock = false;
};

// A switch command's duration text: "inf" for a state without end (`infinite`), or a
// relative time longer than 0 as fwk::cTime::CreateFromRelativeString reads it ("30s",
// "1h30m"; up to 100 years). A zero duration would end the state before any cycle could
// apply it, so it is refused like an unreadable one: the relay manager takes every
// command's duration through here, and the switch-table rules check theirs here.
bool ReadDuration(const std::string& text, fwk::cTime& span, bool& infinite);

// Equal in priority, infinite flag, command and end time; the activation time is
// not compared.
bool operator==(const RelaySwitchState& a, const RelaySwitchState& b);
bool operator!=(const RelaySwitchState& a, const RelaySwitchState& b);

} // namespace switchIO
