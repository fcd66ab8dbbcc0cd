// Switch states, the register by priority, the cyclic check on the test clock and
// the byte form of a relay status.
#include "TestSupport.h"

#include "switchio/RelayStatus.h"

#include "fwk/cSerializeBuffer.h"
#include "fwktest/Bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using switchIO::RelayStatus;
using switchIO::RelaySwitchState;
using switchIO::SwitchStateRegister;
using switchtest::ManualClock;

namespace {

fwk::cTime Span(long long ms) {
    return fwk::cTime::FromMilliSeconds(ms);
}

// A new state, as the relay manager makes one from a command.
RelaySwitchState* NewState(switchIO::RelaisCommandEnum command, unsigned char priority,
                           long long durationMs, long long delayMs = 0) {
    // Both times are set relative to now, so the duration runs from this call and not from the
    // activation: delay 5000 with duration 2000 gives a state whose end comes before it is due.
    // The raw pointer goes to a register or status, which then owns the state.
    auto* state = new RelaySwitchState(command);
    state->SetPriority(priority);
    state->SetActivationDelay(Span(delayMs));
    state->SetDuration(Span(durationMs));
    return state;
}

// "<command>@<priority>" of each state in a register's text form, in order.
std::string SummaryOfText(const std::string& text) {
    // Relies on the priority following directly after the command in the text form. The optional
    // minus sign lets a negative command number through as well.
    static const std::regex state("relayCommand=(-?[0-9]+) priority=([0-9]+)");
    std::string summary;
    for (std::sregex_iterator it(text.begin(), text.end(), state), end; it != end; ++it) {
        summary += (summary.empty() ? "" : " ") + (*it)[1].str() + "@" + (*it)[2].str();
    }
    return summary;
}

// Compares a register by command and priority alone. With off as 1, on as 2 and discard as 3, "1@4
// 3@1" reads as off at priority 4, then discard at priority 1.
std::string Summary(const SwitchStateRegister& states) {
    return SummaryOfText(states.ToString(""));
}

// The active and the delayed register of a status, as its text form shows them.
std::string ActiveOf(const RelayStatus& status) {
    const std::string text = status.ToString("SI");
    // The actual state stands before this heading and has the same fields, so the text is cut here
    // to keep it out of the summary. Without the heading, find gives npos and substr throws, which
    // fails the test instead of passing on an empty summary.
    const std::size_t active = text.find(" Active Switch States: ");
    return SummaryOfText(text.substr(active, text.find(" Delayed Switch States: ") - active));
}

std::string DelayedOf(const RelayStatus& status) {
    const std::string text = status.ToString("SI");
    return SummaryOfText(text.substr(text.find(" Delayed Switch States: ")));
}

class SwitchStateTest : public testing::Test {
protected:
    // Built before each test body, so each time a state takes from the clock counts from kStartMs
    // and moves only when the test advances it.
    ManualClock m_clock;
};

// The default constructor stamps both times with the current clock, while the one taking a command
// leaves them at zero, which counts as unset. Both start infinite, so neither state expires until
// a duration is set.
TEST_F(SwitchStateTest, ConstructorsSetTimesAsDocumented) {
    RelaySwitchState fresh;
    EXPECT_EQ(fresh.GetRelayCommand(), switchIO::command_none);
    EXPECT_EQ(fresh.GetPriority(), 0);
    EXPECT_EQ(fresh.GetEndTime().ToMilliSeconds(), ManualClock::kStartMs);
    EXPECT_EQ(fresh.GetActivationTime().ToMilliSeconds(), ManualClock::kStartMs);
    EXPECT_TRUE(fresh.IsInfinite());

    RelaySwitchState on(switchIO::command_on);
    EXPECT_EQ(on.GetRelayCommand(), switchIO::command_on);
    EXPECT_EQ(on.GetEndTime(), fwk::cTime());
    EXPECT_EQ(on.GetActivationTime(), fwk::cTime());
    EXPECT_TRUE(on.IsInfinite());
}

// A state stores absolute times; the getters give what is left of them, never below zero. After
// 3000 ms the delay of 2000 reads 0 and the duration of 5000 reads 2000.
TEST_F(SwitchStateTest, DurationAndDelayCountDownToZero) {
    RelaySwitchState state(switchIO::command_on);
    state.SetActivationDelay(Span(2000));
    state.SetDuration(Span(5000));
    EXPECT_FALSE(state.IsInfinite());
    EXPECT_EQ(state.GetActivationDelay(), 2000);
    EXPECT_EQ(state.GetDuration(), 5000);

    m_clock.Advance(3000);
    EXPECT_EQ(state.GetActivationDelay(), 0);
    EXPECT_EQ(state.GetDuration(), 2000);
    m_clock.Advance(60000);
    EXPECT_EQ(state.GetDuration(), 0);

    // Only the flag changes: the end time set before stays stored at start + 5000, so code that
    // looks at the end time must ask IsInfinite first.
    state.SetInfinite();
    EXPECT_TRUE(state.IsInfinite());
    EXPECT_EQ(state.GetEndTime().ToMilliSeconds(), ManualClock::kStartMs + 5000);
}

// One change made to a copy of a state, and whether the copy still compares equal to the original.
struct Difference {
    const char* name;
    std::function<void(RelaySwitchState&)> change;
    bool stillEqual;
};

void PrintTo(const Difference& d, std::ostream* out) {
    *out << d.name;
}

class SwitchStateEquality : public testing::TestWithParam<Difference> {};

TEST_P(SwitchStateEquality, ComparesAllButTheActivationTime) {
    ManualClock clock;
    RelaySwitchState a(switchIO::command_on);
    a.SetPriority(2);
    // Also makes the state finite, so that SetInfinite in the last case is a real change. The
    // clock stands still during the test, so the end times differ only where a case changes them.
    a.SetDuration(Span(1000));
    RelaySwitchState b = a;
    GetParam().change(b);
    EXPECT_EQ(a == b, GetParam().stillEqual);
    // Both operators are checked so that they cannot drift apart when a field is added to one of
    // them.
    EXPECT_EQ(a != b, !GetParam().stillEqual);
}

// Each case touches a single field. The activation delay of 9 ms moves the activation time from
// zero to start + 9, and the states must still be equal.
INSTANTIATE_TEST_SUITE_P(
    Fields, SwitchStateEquality,
    testing::Values(
        Difference{"activation_time", [](RelaySwitchState& s) { s.SetActivationDelay(Span(9)); },
                   true},
        Difference{"command", [](RelaySwitchState& s) { s.SetRelayCommand(switchIO::command_off); },
                   false},
        Difference{"priority", [](RelaySwitchState& s) { s.SetPriority(3); }, false},
        Difference{"end_time", [](RelaySwitchState& s) { s.SetDuration(Span(2000)); }, false},
        Difference{"infinite", [](RelaySwitchState& s) { s.SetInfinite(); }, false}),
    [](const testing::TestParamInfo<Difference>& info) { return info.param.name; });

// A step of the wall clock moves only times this process set from its clock: a
// state read from its byte form (the status file after a restart) keeps its absolute
// times, and an unset (zero) time stays unset.
struct Step {
    const char* name;
    // Makes the state inside the test rather than in the table, since it reads the clock and needs
    // the test's ManualClock in place.
    std::function<RelaySwitchState()> make;
    bool activationMoves;
    bool endMoves;
};

void PrintTo(const Step& s, std::ostream* out) {
    *out << s.name;
}

RelaySwitchState SetHere(bool infinite) {
    RelaySwitchState state(switchIO::command_on);
    state.SetActivationDelay(Span(2000));
    if (infinite) {
        // No duration is set on this path, so the end time stays zero and ShiftTimes has to leave
        // it there.
        state.SetInfinite();
    } else {
        state.SetDuration(Span(3600000));
    }
    return state;
}

RelaySwitchState ReadBack(const RelaySwitchState& written) {
    fwk::cSerializeBuffer bytes;
    // EXPECT and not ASSERT, because the function returns a value and ASSERT works only in
    // functions returning void.
    EXPECT_TRUE(written.Serialize(bytes));
    // The default constructor stamps this state from the clock, yet after Deserialize neither time
    // may follow a step: the bytes carry absolute times.
    RelaySwitchState read;
    EXPECT_TRUE(read.Deserialize(1, bytes));
    return read;
}

class ClockStep : public testing::TestWithParam<Step> {};

TEST_P(ClockStep, MovesOnlyTimesSetFromThisClock) {
    ManualClock clock;
    // About 1.77e12 ms, far beyond 32 bits; the LL suffix makes the whole product 64 bits wide.
    constexpr long long kStep = 56LL * 365 * 24 * 3600000; // 1970 set to today
    RelaySwitchState state = GetParam().make();
    const long long activation = state.GetActivationTime().ToMilliSeconds();
    const long long end = state.GetEndTime().ToMilliSeconds();
    // Only the state is told of the step; the clock itself stays put. The expected times are
    // therefore the ones noted before plus the step, or exactly the same.
    state.ShiftTimes(kStep);
    EXPECT_EQ(state.GetActivationTime().ToMilliSeconds(),
              activation + (GetParam().activationMoves ? kStep : 0));
    EXPECT_EQ(state.GetEndTime().ToMilliSeconds(), end + (GetParam().endMoves ? kStep : 0));
}

INSTANTIATE_TEST_SUITE_P(
    States, ClockStep,
    testing::Values(
        Step{"finite_set_here", [] { return SetHere(false); }, true, true},
        Step{"infinite_set_here_keeps_its_unset_end", [] { return SetHere(true); }, true, false},
        Step{"copy_of_one_set_here", [] { return RelaySwitchState(SetHere(false)); }, true, true},
        Step{"read_from_bytes", [] { return ReadBack(SetHere(false)); }, false, false},
        Step{"never_set", [] { return RelaySwitchState(switchIO::command_off); }, false, false}),
    [](const testing::TestParamInfo<Step>& info) { return info.param.name; });

TEST(SwitchStateRegisterTest, HoldsOneStatePerPriorityHighestFirst) {
    SwitchStateRegister states;
    states.SetSwitchState(NewState(switchIO::command_on, 1, 1000));
    states.SetSwitchState(NewState(switchIO::command_off, 4, 1000));
    states.SetSwitchState(NewState(switchIO::command_discard, 1, 1000)); // replaces, deletes
    EXPECT_EQ(states.GetSwitchStateCount(), 2);
    EXPECT_EQ(Summary(states), "1@4 3@1");
    // The reverse iterator starts at the lowest priority, the opposite end from the text form.
    EXPECT_EQ(states.GetSwitchStateMapReverseIterator()->first, 1);
    EXPECT_TRUE(states.HasElement(4));
    EXPECT_EQ(states.GetSwitchState(2), nullptr);

    // A priority above 127 is still its own key.
    states.SetSwitchState(NewState(switchIO::command_on, 200, 1000));
    // As a signed char 200 becomes -56; the lookup has to bring it back to the key 200 that the
    // unsigned priority was stored under.
    EXPECT_NE(states.GetSwitchState(static_cast<signed char>(200)), nullptr);

    SwitchStateRegister copy = states;
    // The copy held 200, 4 and 1 and keeps two of them, while the original still has all three.
    copy.RemoveSwitchState(static_cast<signed char>(4));
    EXPECT_EQ(copy.GetSwitchStateCount(), 2);
    EXPECT_EQ(states.GetSwitchStateCount(), 3) << "a copy holds states of its own";

    auto it = states.GetSwitchStateMapIterator();
    // Entries run 200, 4, 1, so the first one removed is 200. The call updates the caller's
    // iterator, which lets a loop remove entries as it goes without touching an invalidated one.
    states.RemoveSwitchState(it);
    EXPECT_EQ(it->first, 4) << "the iterator moves to the following entry";
}

// The bytes of a register, whether reading them succeeds, and what the register holds afterwards,
// which is checked for failed reads too.
struct RegisterBytes {
    const char* name;
    const char* hex;
    bool ok;
    const char* summary;
};

void PrintTo(const RegisterBytes& c, std::ostream* out) {
    *out << c.name;
}

// One state's form: command, priority, end, activation, infinite.
#define STATE(command, priority)                                                                   \
    "01 00 0" command " 00 00 00 01 00 0" priority                                                 \
    " 01 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 01 00 01"

class RegisterByteForm : public testing::TestWithParam<RegisterBytes> {};

TEST_P(RegisterByteForm, ReadsCountThenStatesKeepingTheFirstOfAPriority) {
    SwitchStateRegister states;
    fwk::cSerializeBuffer buffer = fwktest::FromHex(GetParam().hex);
    EXPECT_EQ(states.Deserialize(1, buffer), GetParam().ok);
    EXPECT_EQ(Summary(states), GetParam().summary);
}

// A count of FF FF FF FF is -1 and reads as an empty register. FF FF FF 7F is 2147483647: the one
// state present is read and kept, then the read fails for want of bytes. A repeated priority is no
// error, but the later state is dropped, whereas SetSwitchState lets the later one replace the
// earlier.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterByteForm,
    testing::Values(
        RegisterBytes{"empty", "01 00 00 00 00 00", true, ""},
        RegisterBytes{"negative_count", "01 00 FF FF FF FF", true, ""},
        RegisterBytes{"two", "01 00 02 00 00 00 " STATE("2", "3") " " STATE("1", "1"), true,
                      "2@3 1@1"},
        RegisterBytes{"same_priority", "01 00 02 00 00 00 " STATE("2", "3") " " STATE("1", "3"),
                      true, "2@3"},
        RegisterBytes{"count_beyond_bytes", "01 00 FF FF FF 7F " STATE("2", "3"), false, "2@3"},
        RegisterBytes{"no_count", "", false, ""}),
    [](const testing::TestParamInfo<RegisterBytes>& info) { return info.param.name; });

TEST(RegisterByteForm, WritesHighestPriorityFirstAndRefusesOtherVersions) {
    SwitchStateRegister states;
    // Made from a command alone, the state has priority 0, zero times and no end, so its bytes are
    // the same on every run and the test needs no clock. It goes in before the higher one to show
    // that the order written is by priority, not by insertion.
    states.SetSwitchState(new RelaySwitchState(switchIO::command_off));
    auto* high = new RelaySwitchState(switchIO::command_on);
    high->SetPriority(3);
    states.SetSwitchState(high);
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(states.Serialize(buffer));
    EXPECT_EQ(fwktest::Hex(buffer), "01 00 02 00 00 00 " STATE("2", "3") " " STATE("1", "0"));

    buffer.Reset();
    SwitchStateRegister other;
    // Asked for version 2, the register refuses these version 1 bytes before adding any state.
    EXPECT_FALSE(other.Deserialize(2, buffer));
    EXPECT_EQ(other.GetSwitchStateCount(), 0);
}

// The cyclic check as the relay manager drives it, one cycle per step.
class CyclicCheck : public testing::Test {
protected:
    // Within the fixture this hides the Step of the clock tests above.
    struct Step {
        long long atMs;      // time since the start of the test
        const char* active;  // the active register after the check
        const char* delayed; // the delayed register after the check
    };

    // Steps give times since the start, not intervals, so they must be listed in ascending order.
    // The check runs once per step, after the clock has moved, and the time reached is kept in
    // m_elapsedMs for a further call.
    void RunTimeline(RelayStatus& status, std::initializer_list<Step> steps) {
        for (const Step& step : steps) {
            m_clock.Advance(step.atMs - m_elapsedMs);
            m_elapsedMs = step.atMs;
            status.performCyclicCheck();
            SCOPED_TRACE("at " + std::to_string(step.atMs) + " ms");
            EXPECT_EQ(ActiveOf(status), step.active);
            EXPECT_EQ(DelayedOf(status), step.delayed);
        }
    }

    ManualClock m_clock;
    long long m_elapsedMs = 0;
};

TEST_F(CyclicCheck, ActivatesExpiresAndKeepsInfiniteStatesByPriority) {
    RelayStatus status(board::relay_s1);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 1, 10000));
    status.SetRelaySwitchState(NewState(switchIO::command_off, 3, 8000, 5000));
    // Its end time of 1000 passes early in the timeline; the infinite flag set next is what keeps
    // it active up to the last step.
    auto* infinite = NewState(switchIO::command_on, 2, 1000);
    infinite->SetInfinite();
    status.SetRelaySwitchState(infinite);
    // Its end time has passed by the time it becomes due.
    status.SetRelaySwitchState(NewState(switchIO::command_off, 0, 2000, 5000));
    // Replaces the active state of its priority when due.
    status.SetRelaySwitchState(NewState(switchIO::command_discard, 1, 20000, 3000));

    // The highest priority among the active states counts. The delayed state of priority 3 has no
    // say before it is due.
    EXPECT_EQ(status.GetActualActiveState()->GetPriority(), 2);
    // The pairs around a limit pin down the comparisons: a state is active once the clock equals
    // its activation time (3000, 5000) and gone once it equals its end time (8000, 23000). At 3000
    // the discard replaces the command of priority 1 long before that one's end at 10000. At 5000
    // the state of priority 0 leaves the delayed register without ever showing as active, its end
    // at 2000 being past.
    RunTimeline(status, {
                            {0, "2@2 2@1", "1@3 3@1 1@0"},
                            {2999, "2@2 2@1", "1@3 3@1 1@0"},
                            {3000, "2@2 3@1", "1@3 1@0"},
                            {4999, "2@2 3@1", "1@3 1@0"},
                            {5000, "1@3 2@2 3@1", ""},
                            {8000, "2@2 3@1", ""},
                            {23000, "2@2", ""},
                            {3600000, "2@2", ""},
                        });
    EXPECT_EQ(status.GetActualActiveState()->GetRelayCommand(), switchIO::command_on);
    EXPECT_EQ(status.GetActualState()->GetRelayCommand(), switchIO::command_off)
        << "the check leaves the actual state to the caller";
}

TEST_F(CyclicCheck, StateDueNowIsActiveAtOnceAndRemovalClearsBothRegisters) {
    RelayStatus status(board::relay_w1);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 2, 1000, 0));
    EXPECT_EQ(ActiveOf(status), "2@2");
    // One priority can be held in both registers at once, as active and as a later command, so a
    // removal by priority has to look in both.
    status.SetRelaySwitchState(NewState(switchIO::command_off, 2, 1000, 500));
    EXPECT_EQ(DelayedOf(status), "1@2");

    status.RemoveSwitchState(static_cast<signed char>(2));
    EXPECT_EQ(status.GetActualActiveState(), nullptr);
    EXPECT_EQ(DelayedOf(status), "");
}

TEST(RelayStatusBytes, RoundTripWithRegisters) {
    ManualClock clock;
    RelayStatus status(board::relay_w2);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 4, 60000));
    // The delay puts this state in the delayed register and leaves the other active, so neither
    // register is empty in the round trip.
    status.SetRelaySwitchState(NewState(switchIO::command_off, 1, 60000, 1000));
    RelaySwitchState actual(switchIO::command_on);
    actual.SetPriority(4);
    status.SetActualState(&actual);

    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(status.Serialize(buffer));
    buffer.Reset();
    RelayStatus back;
    ASSERT_TRUE(back.Deserialize(buffer));
    // Nothing left over means the reader took exactly the fields the writer put in; a field
    // missing on one side would show here.
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_EQ(back.GetRelayName(), board::relay_w2);
    EXPECT_EQ(*back.GetActualState(), actual);
    EXPECT_EQ(back.ToString("SI"), status.ToString("SI"));
}

TEST(RelayStatusBytes, WithoutTablesCarriesNameActualStateAndFlag) {
    RelayStatus status(board::relay_s2);
    // Its activation time is zero, so it is due at once. A register with something in it is needed
    // here: the bytes below must lack this state because of the flag, not because there was none.
    status.SetRelaySwitchState(new RelaySwitchState(switchIO::command_on));
    status.SetSaveTables(false);
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(status.Serialize(buffer));
    EXPECT_EQ(fwktest::Hex(buffer), "01 00 01 00 01 00 00 00 " STATE("1", "0") " 01 00 00");

    // The reader leaves the registers as they were, and the flag it met does not
    // stick: the next form still carries them.
    buffer.Reset();
    ManualClock clock;
    RelayStatus back;
    back.SetRelaySwitchState(NewState(switchIO::command_discard, 3, 1000));
    ASSERT_TRUE(back.Deserialize(buffer));
    EXPECT_EQ(back.GetRelayName(), board::relay_s2);
    EXPECT_EQ(back.GetActualState()->GetRelayCommand(), switchIO::command_off);
    EXPECT_EQ(ActiveOf(back), "3@3");

    fwk::cSerializeBuffer again;
    ASSERT_TRUE(back.Serialize(again));
    again.Reset();
    RelayStatus forwarded;
    // A third status without states of its own shows that the registers really travelled in the
    // second form.
    ASSERT_TRUE(forwarded.Deserialize(again));
    EXPECT_EQ(ActiveOf(forwarded), "3@3");
}

TEST(RelayStatusBytes, CompleteWriteSetsTheFlagBack) {
    RelayStatus status(board::relay_s1);
    status.SetSaveTables(false);
    fwk::cSerializeBuffer without;
    fwk::cSerializeBuffer with;
    ASSERT_TRUE(status.Serialize(without));
    ASSERT_TRUE(status.Serialize(with));
    // The flag set to false holds for one write only. An empty register takes 6 bytes, a 2 byte
    // header and a 4 byte count of zero, so the two add 12.
    EXPECT_EQ(with.Size(), without.Size() + 12) << "the second write carries both registers";
}

TEST(RelayStatusBytes, ReaderRefusesOtherVersionsAndKeepsWhatItReadBeforeAShortField) {
    RelayStatus status(board::relay_w1);
    fwk::cSerializeBuffer buffer;
    status.Serialize(buffer);
    std::string hex = fwktest::Hex(buffer);

    RelayStatus other;
    // Swaps the first byte, the low one of the leading version number, from 01 to 02 and leaves
    // the rest valid, so only the version can cause the refusal.
    fwk::cSerializeBuffer version2 = fwktest::FromHex("02" + hex.substr(2));
    EXPECT_FALSE(other.Deserialize(version2));
    EXPECT_EQ(other.GetRelayName(), board::relay_none);

    // Cut inside the flag: name and actual state are read, the rest is not.
    fwk::cSerializeBuffer cut(buffer.Data(), 8 + 32 + 2);
    // The cut leaves 42 of the first 43 bytes: the flag's header is there, its value is not.
    // Fields go straight into the object and are not rolled back, so after a failed read it may
    // hold a new name and actual state beside its old registers.
    EXPECT_FALSE(other.Deserialize(cut));
    EXPECT_EQ(other.GetRelayName(), board::relay_w1);
    EXPECT_EQ(other.GetActualState()->GetRelayCommand(), switchIO::command_off);
}

TEST(RelayStatusCopy, CopiesAreDeepAndKeepTheTextForm) {
    ManualClock clock;
    RelayStatus status(board::relay_s1);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 2, 1000));
    RelayStatus copy(status);
    // Default construction followed by assignment exercises the assignment operator, which has to
    // copy the states just as the copy constructor does.
    RelayStatus assigned;
    assigned = status;
    // Removing the state from the original afterwards would leave a shallow copy with a missing or
    // deleted state.
    status.RemoveSwitchState(static_cast<signed char>(2));
    EXPECT_EQ(status.GetActualActiveState(), nullptr);
    ASSERT_NE(copy.GetActualActiveState(), nullptr);
    ASSERT_NE(assigned.GetActualActiveState(), nullptr);
    EXPECT_EQ(copy.ToString("SI"), assigned.ToString("SI"));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The actual state still reads 1, off, although the active state is on.
    EXPECT_EQ(copy.ToString("").rfind("typeinfo=RelayStatus 0 Actual State: relayCommand=1", 0),
              0u);
}

} // namespace
