/*
 * Holds one relay command with its priority and the two moments that bound it, activation and end.
 * Both are kept as absolute times, so remaining spans are worked out from the current time at each
 * query. A flag beside them tells whether they were measured on this process's clock: the setters
 * raise it, both readers clear it, and TakeClock raises it again for times saved in the same boot.
 * Only flagged times follow a clock step, and the flag itself is part of neither the binary nor
 * the XML form.
 */
#include "switchio/RelaySwitchState.h"

#include "FormText.h"

#include "fwk/cHelper.h"
#include "treekit/xml.h"

#include <limits>

namespace switchIO {

namespace {
std::int64_t NowMs() {
    return fwk::cTime::Now(true).ToMilliSeconds();
}

// Never negative: a moment 1500 ms ahead gives 1500, one 200 ms past gives 0.
// RelayStatus::SetRelaySwitchState relies on the 0 to file a state as active rather than delayed.
std::int64_t RemainingMs(const fwk::cTime& until) {
    const std::int64_t left = until.ToMilliSeconds() - NowMs();
    return left > 0 ? left : 0;
}

fwk::cTime FromNow(const fwk::cTime& span) {
    return fwk::cTime::FromMilliSeconds(NowMs() + span.ToMilliSeconds(), true);
}

// The writer's ISO 8601 form, or a relative text.
bool ReadTime(const std::string& text, fwk::cTime& time) {
    bool ok = false;
    fwk::cTime read = fwk::cTime::CreateFromISO8601String(text, ok);
    if (!ok) {
        read = fwk::cTime::CreateFromRelativeString(text, ok);
    }
    // The target is written only on success, so a text that cannot be read leaves the caller's
    // time as it was.
    if (ok) {
        time = read;
    }
    return ok;
}
} // namespace

// Both times are the present, so a fresh state has no delay and no duration left.
RelaySwitchState::RelaySwitchState()
    : m_endTime(fwk::cTime::Now(true)), m_activationTime(fwk::cTime::Now(true)) {}

RelaySwitchState::RelaySwitchState(RelaisCommandEnum command) : m_relayCommand(command) {}

// The infinite flag is not consulted here; a caller has to ask IsInfinite first, as
// RelayStatus::performCyclicCheck does before it compares end times.
std::int64_t RelaySwitchState::GetDuration() const {
    return RemainingMs(m_endTime);
}

std::int64_t RelaySwitchState::GetActivationDelay() const {
    return RemainingMs(m_activationTime);
}

// The end is counted from this call, not from the activation time: with 60 s set here and a delay
// of 10 s set at the same moment, the state is active for 50 s. A finite duration also cancels an
// earlier infinite one.
void RelaySwitchState::SetDuration(fwk::cTime duration) {
    m_endTime = FromNow(duration);
    m_infinite = false;
    m_timesFromThisClock = true;
}

void RelaySwitchState::SetActivationDelay(fwk::cTime delay) {
    m_activationTime = FromNow(delay);
    m_timesFromThisClock = true;
}

// Moves both times by a step of the wall clock so that the remaining spans stay the same: with a
// step of +3000 ms, an end at 10000 becomes 13000. Times not of this clock stay put, since the
// step says nothing about them.
void RelaySwitchState::ShiftTimes(std::int64_t ms) {
    if (!m_timesFromThisClock) {
        return;
    }
    for (fwk::cTime* time : {&m_endTime, &m_activationTime}) {
        // A time read from a form may lie anywhere: moved, it stays at the range's end.
        std::int64_t moved = 0;
        if (__builtin_add_overflow(time->ToMilliSeconds(), ms, &moved)) {
            moved = ms > 0 ? std::numeric_limits<std::int64_t>::max()
                           : std::numeric_limits<std::int64_t>::min();
        }
        // A time of zero stays zero instead of turning into the size of the step.
        if (time->ToMilliSeconds() != 0) {
            *time = fwk::cTime::FromMilliSeconds(moved, true);
        }
    }
}

void RelaySwitchState::TakeClock(const ClockShift& clock) {
    if (!clock.sameBoot) {
        m_timesFromThisClock = false;
        return;
    }
    // The flag has to be raised before the shift, because ShiftTimes returns at once without it.
    m_timesFromThisClock = true;
    if (clock.stepMs != 0) {
        ShiftTimes(clock.stepMs);
    }
}

bool RelaySwitchState::Serialize(fwk::cSerializeBuffer& buffer) const {
    return m_relayCommand.Serialize(buffer) && m_priority.Serialize(buffer) &&
           m_endTime.Serialize(buffer) && m_activationTime.Serialize(buffer) &&
           m_infinite.Serialize(buffer);
}

// The fields must be read in the order Serialize writes them. A failure midway leaves the earlier
// fields already replaced, so the caller should discard the state, as SwitchStateRegister does.
bool RelaySwitchState::Deserialize(int version, fwk::cSerializeBuffer& buffer) {
    if (!fwk::ISerialize::IsVersion(version, 1)) {
        return false;
    }
    // The bytes do not tell which clock the times belong to. They count as foreign until
    // RelayStatus::Load finds a matching clock record and calls TakeClock.
    m_timesFromThisClock = false;
    return m_relayCommand.Deserialize(buffer) && m_priority.Deserialize(buffer) &&
           m_endTime.Deserialize(buffer) && m_activationTime.Deserialize(buffer) &&
           m_infinite.Deserialize(buffer);
}

bool RelaySwitchState::Serialize(xmlNode*& node, const char* name) const {
    if (node == nullptr) {
        return false;
    }
    xml::xmlNodeSetName(node, name != nullptr && *name != '\0' ? name : "relay-switchstate");
    xml::xmlNodeAddChild(node, "relayCommand", RelaisCommandText(m_relayCommand));
    xml::xmlNodeAddChild(node, "priority", m_priority.ToString(""));
    xml::xmlNodeAddChild(node, "activationTime", m_activationTime.ToISO8601String());
    xml::xmlNodeAddChild(node, "endTime", m_endTime.ToISO8601String());
    xml::xmlNodeAddChild(node, "infinite", form::FlagText(m_infinite));
    return true;
}

// Elements may come in any order, and one that is absent leaves its member unchanged. An unknown
// element fails the whole read, with the fields before it already taken over.
bool RelaySwitchState::Deserialize(int version, xmlNode*& node, std::string& error) {
    if (!form::BeginXmlRead(node, version, "RelaySwitchState", error)) {
        return false;
    }
    m_timesFromThisClock = false;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "relayCommand")) {
            RelaisCommandEnum command = command_none;
            if (!form::CommandFromText(text, command)) {
                error = "unknown relay command name";
                return false;
            }
            m_relayCommand = command;
        } else if (xml::xmlNodeGetContentByName(child, text, "priority")) {
            unsigned int priority = 0;
            if (!fwk::cHelper::StringToNum(text, priority)) {
                error = "priority invalid";
                return false;
            }
            m_priority = static_cast<unsigned char>(priority & 0xFF);
        } else if (xml::xmlNodeGetContentByName(child, text, "activationTime")) {
            if (!ReadTime(text, m_activationTime)) {
                error = "activationTime invalid";
                return false;
            }
        } else if (xml::xmlNodeGetContentByName(child, text, "endTime")) {
            if (!ReadTime(text, m_endTime)) {
                error = "endTime invalid";
                return false;
            }
        } else if (xml::xmlNodeGetContentByName(child, text, "infinite")) {
            bool infinite = false;
            if (!form::FlagFromText(text, infinite)) {
                error = "infinite invalid";
                return false;
            }
            m_infinite = infinite;
        } else {
            error = "unknown xml node";
            return false;
        }
    }
    return true;
}

std::string RelaySwitchState::ToString(const std::string& format) const {
    return "relayCommand=" + m_relayCommand.ToString(format) +
           " priority=" + m_priority.ToString(format) + " endTime=" + m_endTime.ToString(format) +
           " activationTime=" + m_activationTime.ToString(format) +
           " infinite=" + m_infinite.ToString(format);
}

// For "inf" the span is left untouched and only the flag counts. Any other text must give more
// than 0 ms, so a zero duration is refused.
bool ReadDuration(const std::string& text, fwk::cTime& span, bool& infinite) {
    infinite = text == "inf";
    if (infinite) {
        return true;
    }
    bool ok = false;
    span = fwk::cTime::CreateFromRelativeString(text, ok);
    return ok && span.ToMilliSeconds() > 0;
}

// The activation time is not compared: two states that differ only in their delay are equal.
bool operator==(const RelaySwitchState& a, const RelaySwitchState& b) {
    return a.GetPriority() == b.GetPriority() && a.IsInfinite() == b.IsInfinite() &&
           a.GetRelayCommand() == b.GetRelayCommand() && a.GetEndTime() == b.GetEndTime();
}

bool operator!=(const RelaySwitchState& a, const RelaySwitchState& b) {
    return !(a == b);
}

} // namespace switchIO
