#pragma once

// The cases of the switch-table rules that the resource side (a POST) and the relay
// manager (its crontab rows) must both decide alike: each is one action of a table,
// and a table either is refused at the POST with the reason, or all its rows are
// written. Only the fields named differ from a valid action (table t1, relay_s1
// priority 2, on, 30m, no delay, at 0 6 * * 1-5). The relay manager's test also hands
// each duration and delay to its relays: what passes here, they read; what fails for
// its duration or delay, they refuse.
namespace switchtabletest {

struct RuleCase {
    const char* name;
    const char* id;
    const char* device;
    const char* state;
    const char* duration;
    const char* delay;
    const char* minutes;
    const char* reason; // empty: the table passes and becomes rows
};

inline const RuleCase kRuleCases[] = {
    {"StepZero", "t1", "relay_s1", "on", "30m", "", "*/0", "invalid paramter for minutes: */0"},
    {"StepZeroOfARange", "t1", "relay_s1", "on", "30m", "", "0-30/0",
     "invalid paramter for minutes: 0-30/0"},
    // cron takes a step only after "*" or a range, and refuses the whole crontab else.
    {"StepAfterAValue", "t1", "relay_s1", "on", "30m", "", "0/5",
     "invalid paramter for minutes: 0/5"},
    {"MinuteOutOfRange", "t1", "relay_s1", "on", "30m", "", "60",
     "invalid paramter for minutes: 60"},
    {"RangeWithoutEnd", "t1", "relay_s1", "on", "30m", "", "1-", "invalid paramter for minutes: 1-"},
    {"EmptyMinutes", "t1", "relay_s1", "on", "30m", "", "", "invalid paramter for minutes: "},
    {"StepAfterStar", "t1", "relay_s1", "on", "30m", "", "*/15", ""},
    {"StepAfterARange", "t1", "relay_s1", "on", "30m", "", "0-30/5", ""},
    {"DiscardWithoutDuration", "t1", "relay_s1", "discard", "", "", "0", ""},
    {"GroupDiscardWithoutDuration", "t1", "power_4", "discard", "", "", "0", ""},
    {"OnWithoutDuration", "t1", "relay_s1", "on", "", "", "0", "invalid duration parameter: "},
    {"OffWithoutDuration", "t1", "relay_s1", "off", "", "", "0", "invalid duration parameter: "},
    {"PowerWithoutDuration", "t1", "power_s", "40", "", "", "0", "invalid duration parameter: "},
    // switchctl reads a word starting with "-" after "-id" as its next option.
    {"IdOfAnOptionsName", "-command", "relay_s1", "on", "30m", "", "0",
     "invalid switchtable id: -command"},
    {"IdOfANegativeNumber", "-5", "relay_s1", "on", "30m", "", "0", "invalid switchtable id: -5"},
    {"IdWithADashInside", "night-1", "relay_s1", "on", "30m", "", "0", ""},
    // The relay manager reads up to 100 years (36600 days) in any unit.
    {"DaysAtTheEnd", "t1", "relay_s1", "on", "36600d", "", "0", ""},
    {"DaysPastTheEnd", "t1", "relay_s1", "on", "36601d", "", "0",
     "invalid duration parameter: 36601d"},
    {"HoursAtTheEnd", "t1", "relay_s1", "on", "878400h", "", "0", ""},
    {"HoursPastTheEnd", "t1", "relay_s1", "on", "878401h", "", "0",
     "invalid duration parameter: 878401h"},
    {"MinutesAtTheEnd", "t1", "relay_s1", "on", "52704000m", "", "0", ""},
    {"MinutesFarPastTheEnd", "t1", "relay_s1", "on", "999999999m", "", "0",
     "invalid duration parameter: 999999999m"},
    {"SecondsOfTenDigits", "t1", "relay_s1", "on", "3162240000s", "", "0", ""},
    {"SecondsPastTheEnd", "t1", "relay_s1", "on", "3162240001s", "", "0",
     "invalid duration parameter: 3162240001s"},
    {"HoursAndMinutes", "t1", "relay_s1", "on", "1h30m", "", "0", ""},
    // A state that ends as it begins would switch nothing: refused like an unreadable one.
    {"DurationZero", "t1", "relay_s1", "on", "0s", "", "0", "invalid duration parameter: 0s"},
    {"DurationOfZeroParts", "t1", "power_s", "40", "0h0m", "", "0",
     "invalid duration parameter: 0h0m"},
    {"DurationOfAMillisecond", "t1", "relay_s1", "on", "1ms", "", "0", ""},
    {"DelayAtTheEnd", "t1", "relay_s1", "on", "30m", "36600d", "0", ""},
    {"DelayPastTheEnd", "t1", "relay_s1", "on", "30m", "36601d", "0",
     "invalid activationDelay parameter: 36601d"},
    {"DelayFarPastTheEnd", "t1", "relay_s1", "on", "30m", "999999999m", "0",
     "invalid activationDelay parameter: 999999999m"},
    {"DelayOfNoMinutes", "t1", "relay_s1", "on", "30m", "0m", "0", ""},
    {"DelayAsAWord", "t1", "relay_s1", "on", "30m", "soon", "0",
     "invalid activationDelay parameter: soon"},
};

} // namespace switchtabletest
