#pragma once

// The cases of the switch-table rules that the resource side (a POST) and the relay
// manager (its crontab rows) must both decide alike: each is one action of a table,
// and a table either is refused at the POST with the reason, or all its rows are
// written. Only the fields named differ from a valid action (relay_s1 priority 2, on,
// 30m, no delay, at 0 6 * * 1-5).
namespace switchtabletest {

struct RuleCase {
    const char* name;
    const char* device;
    const char* state;
    const char* duration;
    const char* minutes;
    const char* reason; // empty: the table passes and becomes rows
};

inline const RuleCase kRuleCases[] = {
    {"StepZero", "relay_s1", "on", "30m", "*/0", "invalid paramter for minutes: */0"},
    {"StepZeroOfARange", "relay_s1", "on", "30m", "0-30/0", "invalid paramter for minutes: 0-30/0"},
    // cron takes a step only after "*" or a range, and refuses the whole crontab else.
    {"StepAfterAValue", "relay_s1", "on", "30m", "0/5", "invalid paramter for minutes: 0/5"},
    {"MinuteOutOfRange", "relay_s1", "on", "30m", "60", "invalid paramter for minutes: 60"},
    {"RangeWithoutEnd", "relay_s1", "on", "30m", "1-", "invalid paramter for minutes: 1-"},
    {"EmptyMinutes", "relay_s1", "on", "30m", "", "invalid paramter for minutes: "},
    {"StepAfterStar", "relay_s1", "on", "30m", "*/15", ""},
    {"StepAfterARange", "relay_s1", "on", "30m", "0-30/5", ""},
    {"DiscardWithoutDuration", "relay_s1", "discard", "", "0", ""},
    {"GroupDiscardWithoutDuration", "power_4", "discard", "", "0", ""},
    {"OnWithoutDuration", "relay_s1", "on", "", "0", "invalid duration parameter: "},
    {"OffWithoutDuration", "relay_s1", "off", "", "0", "invalid duration parameter: "},
    {"PowerWithoutDuration", "power_s", "40", "", "0", "invalid duration parameter: "},
};

} // namespace switchtabletest
