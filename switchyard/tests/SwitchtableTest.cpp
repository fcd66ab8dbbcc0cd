// The switch-table scheduler on the test clock: the crontab file it writes for
// tables and their windows, deletion, clean-up, hostile tables, the cron log check.
// Its crontab program here cannot be started, so the file stays for the test to read.
#include "switchtable.h"
#include "RelayTestSupport.h"
#include "relaisinterlock.h"

#include "SwitchTableRuleCases.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cService.h"
#include "fwk/sCalendar.h"
#include "fwk/s_swt_switchhandler.h"
#include "fwktest/TraceCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using switchYard::cSwitchtable;

constexpr char kHead[] = "PATH=/kvr/omvu\n";
constexpr char kEnd[] = "############## end of file ###################\n";

struct Action {
    std::string type = "on";
    std::string duration = "2h";
    std::string delay;
    std::string minutes = "30";
    std::string hours = "6";
    std::string days = "*";
    std::string months = "*";
    std::string weekday = "1-5";
};

fwk::s_swt_switchhandler Handler(const std::string& device, const std::string& priority,
                                 const std::vector<Action>& actions) {
    fwk::s_swt_switchhandler handler;
    handler.type = device;
    handler.priority = priority;
    for (const Action& a : actions) {
        fwk::s_swt_action action;
        action.type = a.type;
        action.duration = a.duration;
        action.activationDelay = a.delay;
        action.minutes = a.minutes;
        action.hours = a.hours;
        action.days = a.days;
        action.months = a.months;
        action.weekday = a.weekday;
        handler.actions.push_back(action);
    }
    return handler;
}

fwk::s_list_swt_switchhandler Handlers(const std::vector<fwk::s_swt_switchhandler>& handlers) {
    fwk::s_list_swt_switchhandler list;
    for (const auto& handler : handlers) {
        list.push_back(handler);
    }
    return list;
}

class Switchtable : public testing::Test {
protected:
    void SetUp() override {
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.SetStringForKey("switchtable.cronfile", m_box.Dir().File("switchtable.cron"));
        properties.SetStringForKey("switchtable.crondlog", m_box.Dir().File("crond.log"));
        properties.SetStringForKey("switchtable.crontab", m_box.Dir().File("no-such-crontab"));
        m_interlock.Startup();
        m_table = new cSwitchtable(&m_service);
        m_table->SetServiceParts(&m_interlock, nullptr, &m_blacklist);
    }
    void TearDown() override {
        m_table->Release();
        for (const char* key :
             {"switchtable.cronfile", "switchtable.crondlog", "switchtable.crontab"}) {
            fwk::fwkProperties().RemoveKey(key);
        }
    }
    void Advance(long long ms) {
        fwk::cClock::Advance(ms);
        while (m_service.RunOnce(0)) {
        }
    }
    // The file as the last update wrote it, or "(none)"; taken away, so the next
    // update shows whether it wrote one.
    std::string TakeCronfile() {
        fwk::cData data;
        const std::string path = m_box.Dir().File("switchtable.cron");
        if (!fwk::cFile::ReadAll(path, data)) {
            return "(none)";
        }
        fwk::cFile::Delete(path);
        return data.ToByteString();
    }
    // The end of every row: switchctl's errors go to the cron log.
    std::string Tail() const {
        return " -trace.levels none >/dev/null 2>>" + m_box.Dir().File("crond.log") + "\n";
    }
    // The local date `days` from now as DD.MM.YYYY.
    static std::string Day(int days) {
        const long long now = fwk::cClock::NowMs();
        fwk::cClock::Set(now + days * 86400000LL);
        const std::string local = fwk::sCalendar::FromNow().LocalString(false);
        fwk::cClock::Set(now);
        return local.substr(8, 2) + "." + local.substr(5, 2) + "." + local.substr(0, 4);
    }
    // Seconds from now to the end of today (local).
    static long long SecondsToEndOfDay() {
        const std::string local = fwk::sCalendar::FromNow().LocalString(false);
        const int h = std::stoi(local.substr(11, 2)), m = std::stoi(local.substr(14, 2)),
                  s = std::stoi(local.substr(17, 2));
        return 86399 - (h * 3600 + m * 60 + s);
    }
    // What a crontab row would have done: a command of the table for the relay.
    void SwitchAsCronWould(board::_RelaisNameEnum relay, const std::string& id,
                           unsigned char priority = 2) {
        auto* request = switchyardtest::Request(
            {switchyardtest::Command(relay, switchIO::command_on, priority, "inf", "", 0, id)});
        switchIO::ccRelaisSwitchResponse answer;
        m_interlock.Switch(request, &answer);
        request->Release();
    }
    // The priority of the relay's ruling active state, or -1 without one.
    int RulingPriority(board::_RelaisNameEnum relay) {
        const switchIO::RelaySwitchState* state =
            m_interlock.Control(relay)->GetStatus().GetActualActiveState();
        return state != nullptr ? state->GetPriority() : -1;
    }
    bool Traced(const fwktest::TraceCapture& traces, const std::string& id,
                const std::string& text) {
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            if (entry.module == "SWITCHTABLE" && entry.id == id &&
                entry.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    switchyardtest::BoxFolders m_box;
    fwk::cService m_service;
    switchYard::cRelaisInterlock m_interlock;
    std::vector<std::string> m_blacklist;
    cSwitchtable* m_table = nullptr;
};

TEST_F(Switchtable, WithoutTablesTheFileHoldsThePathAloneAndTheCronLogStays) {
    ASSERT_TRUE(board::WriteStateFile("x", ""));
    const std::string log = m_box.Dir().File("crond.log");
    ASSERT_TRUE(fwk::cFile::WriteAtomic(log, "old", 3));
    m_table->UpdateCrontab();
    EXPECT_EQ(TakeCronfile(), kHead);
    EXPECT_TRUE(fwk::cFile::Exists(log));
    Advance(100LL * 86400 * 1000);
    EXPECT_EQ(TakeCronfile(), "(none)") << "no update is scheduled";
}

TEST_F(Switchtable, ChangesAreDebouncedAndTheFileIsTheOwnersAlone) {
    m_table->SetProfile("p7", "", "", Handlers({Handler("relay_w1", "2", {Action{}})}));
    Advance(9999);
    EXPECT_EQ(TakeCronfile(), "(none)");
    m_table->SetProfile("p8", "", "", Handlers({Handler("relay_w2", "1", {Action{}})}));
    Advance(9999);
    EXPECT_EQ(TakeCronfile(), "(none)") << "a further change starts the wait over";
    // A planted link is replaced, never followed.
    const std::string target = m_box.Dir().File("target");
    ASSERT_EQ(::symlink(target.c_str(), m_box.Dir().File("switchtable.cron").c_str()), 0);
    Advance(1);
    EXPECT_FALSE(fwk::cFile::Exists(target));
    struct stat status {};
    ASSERT_EQ(::lstat(m_box.Dir().File("switchtable.cron").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(TakeCronfile(), std::string(kHead) +
                                  "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_w1 "
                                  "-priority 2 -state on -duration "
                                  "2h -id p7" +
                                  Tail() +
                                  "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_w2 "
                                  "-priority 1 -state on -duration "
                                  "2h -id p8" +
                                  Tail() + kEnd);
}

struct RowCase {
    const char* name;
    std::string device;
    std::string priority;
    Action action;
    std::string row;
};

class Rows : public Switchtable, public testing::WithParamInterface<RowCase> {};

TEST_P(Rows, ActionGivesExactlyThisRow) {
    m_table->SetProfile(
        "t-1", "", "",
        Handlers({Handler(GetParam().device, GetParam().priority, {GetParam().action})}));
    m_table->UpdateCrontab();
    EXPECT_EQ(TakeCronfile(), std::string(kHead) + GetParam().row + Tail() + kEnd);
}

Action With(std::string type, std::string duration, std::string delay) {
    Action action;
    action.type = std::move(type);
    action.duration = std::move(duration);
    action.delay = std::move(delay);
    return action;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Rows,
    testing::Values(RowCase{"PowerPercent", "power_s", "3", With("40", "inf", ""),
                            "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name power_s "
                            "-priority 3 -state on -power 40 "
                            "-duration inf -id t-1"},
                    RowCase{"DiscardOfAPowerGroup", "power_4", "0", With("discard", "inf", ""),
                            "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name power_4 "
                            "-priority 0 -state disc -duration "
                            "inf -id t-1"},
                    RowCase{"DiscardWithoutDuration", "relay_w1", "1", With("discard", "", ""),
                            "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_w1 "
                            "-priority 1 -state disc -id t-1"},
                    RowCase{"DiscardOfARelay", "relay_s1", "4", With("discard", "1d", ""),
                            "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_s1 "
                            "-priority 4 -state disc -duration "
                            "1d -id t-1"},
                    RowCase{"DelayBeforeDuration", "relay_s2", "1", With("off", "15m", "90s"),
                            "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_s2 "
                            "-priority 1 -state off -delay 90s "
                            "-duration 15m -id t-1"},
                    RowCase{"NoPriority", "relay_w2", "", With("on", "inf", "0s"),
                            "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_w2 "
                            "-priority  -state on -delay 0s "
                            "-duration inf -id t-1"},
                    RowCase{"CronLists", "relay_s1", "2",
                            Action{"on", "inf", "", "0,15,30-45/5", "*/2", "1-31", "1,6-12", "0-7"},
                            "0,15,30-45/5 */2 1-31 1,6-12 0-7 /kvr/omvu/switchctl -command switch "
                            "-name relay_s1 -priority 2 "
                            "-state on -duration inf -id t-1"}),
    [](const testing::TestParamInfo<RowCase>& info) { return info.param.name; });

struct Hostile {
    const char* name;
    std::string id;
    std::string device;
    std::string priority;
    Action action;
    std::string field;
};

class Hostiles : public Switchtable, public testing::WithParamInterface<Hostile> {};

TEST_P(Hostiles, AFieldOutsideTheGrammarGivesTheTableNoRows) {
    fwktest::TraceCapture traces;
    // The good handler comes first: a failing field anywhere costs the whole table its rows.
    m_table->SetProfile(
        GetParam().id, "", "",
        Handlers({Handler("relay_s1", "1", {Action{}}),
                  Handler(GetParam().device, GetParam().priority, {GetParam().action})}));
    m_table->UpdateCrontab();
    EXPECT_EQ(TakeCronfile(), std::string(kHead) + kEnd);
    EXPECT_TRUE(Traced(traces, "016", GetParam().field)) << GetParam().field;
}

Action Cron(const std::string& minutes, const std::string& hours = "6",
            const std::string& weekday = "1-5") {
    Action action;
    action.minutes = minutes;
    action.hours = hours;
    action.weekday = weekday;
    return action;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Hostiles,
    testing::Values(
        Hostile{"NewlineInMinutes", "p", "relay_s1", "1", Cron("5\n* * * * * reboot"), "minutes"},
        Hostile{"SemicolonInHours", "p", "relay_s1", "1", Cron("5", "1;reboot"), "hours"},
        Hostile{"CommandSubstitution", "p", "relay_s1", "1", Cron("$(reboot)"), "minutes"},
        Hostile{"Backquote", "p", "relay_s1", "1", Cron("5", "6", "`reboot`"), "weekday"},
        Hostile{"PercentInWeekday", "p", "relay_s1", "1", Cron("5", "6", "1%2"), "weekday"},
        Hostile{"TabInMinutes", "p", "relay_s1", "1", Cron("\t5"), "minutes"},
        Hostile{"MinuteOutOfRange", "p", "relay_s1", "1", Cron("60"), "minutes"},
        Hostile{"DurationWithCommands", "p", "relay_s1", "1", With("on", "5;reboot;h", ""),
                "duration"},
        Hostile{"EmptyDuration", "p", "relay_s1", "1", With("on", "", ""), "duration"},
        Hostile{"DelayInf", "p", "relay_s1", "1", With("on", "inf", "inf"), "activationDelay"},
        Hostile{"StateWithBlank", "p", "relay_s1", "1", With("on -name power_4", "inf", ""),
                "invalid action type"},
        Hostile{"PowerForARelay", "p", "relay_s1", "1", With("40", "inf", ""),
                "invalid action type"},
        Hostile{"PowerOfFourDigits", "p", "power_w", "1", With("1000", "inf", ""),
                "expects numerical action type"},
        Hostile{"UnknownDevice", "p", "relay_s1;reboot", "1", Action{}, "switchhandler type"},
        Hostile{"PriorityFive", "p", "relay_s1", "5", Action{}, "priority"},
        Hostile{"IdWithBlank", "night 1", "relay_s1", "1", Action{}, "switchtable id"},
        Hostile{"IdWithNewline", "n\n* * * * * reboot", "relay_s1", "1", Action{},
                "switchtable id"},
        Hostile{"IdTooLong", std::string(65, 'a'), "relay_s1", "1", Action{}, "switchtable id"}),
    [](const testing::TestParamInfo<Hostile>& info) { return info.param.name; });

TEST_F(Switchtable, ADateThatDoesNotParseMakesTheTableInvalid) {
    fwktest::TraceCapture traces;
    m_table->SetProfile("d", "31.02.2026", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    m_table->UpdateCrontab();
    EXPECT_EQ(TakeCronfile(), std::string(kHead) + kEnd);
    EXPECT_TRUE(Traced(traces, "016", "validFrom"));
    EXPECT_FALSE(m_table->Profiles().front().active);
}

TEST_F(Switchtable, AWindowOpensOnItsFirstDayAndClosesAfterItsLast) {
    fwktest::TraceCapture traces;
    const std::string tomorrow = Day(1);
    m_table->SetProfile("w", tomorrow, tomorrow, Handlers({Handler("relay_s2", "2", {Action{}})}));
    Advance(10000);
    EXPECT_EQ(TakeCronfile(), std::string(kHead) + kEnd) << "not started yet";
    // The next update comes at the start of tomorrow.
    const long long toStart = (SecondsToEndOfDay() + 1) * 1000;
    Advance(toStart - 1000);
    EXPECT_EQ(TakeCronfile(), "(none)");
    Advance(1000);
    // The update may run in the start second itself, which is not yet after the start.
    Advance(1000);
    Advance(1000);
    EXPECT_NE(
        TakeCronfile().find("-name relay_s2 -priority 2 -state on -duration 2h -id w" + Tail()),
        std::string::npos);

    // The table's rows have switched relay_s2 on priority 2 in the meantime.
    SwitchAsCronWould(board::relay_s2, "w");
    EXPECT_EQ(RulingPriority(board::relay_s2), 2);

    // The end of the last day: discard and blacklist, no rows any more.
    Advance((SecondsToEndOfDay() + 2) * 1000);
    Advance(1000);
    EXPECT_EQ(TakeCronfile(), std::string(kHead) + kEnd);
    EXPECT_EQ(RulingPriority(board::relay_s2), -1);
    EXPECT_EQ(m_blacklist, std::vector<std::string>{"w"});
    EXPECT_FALSE(Traced(traces, "048", "w"));

    // A day after the end the next update cleans up, once.
    Advance(86400LL * 1000);
    m_table->UpdateCrontab();
    EXPECT_TRUE(Traced(traces, "048", "Profile deleted, Id: w, validTo: " + tomorrow));
    m_table->UpdateCrontab();
    int cleanups = 0;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        cleanups += entry.id == "048" ? 1 : 0;
    }
    EXPECT_EQ(cleanups, 1);
}

TEST_F(Switchtable, AFarWindowIsLookedAtAgainAfterADayAtMost) {
    fwktest::TraceCapture traces;
    m_table->SetProfile("far", Day(400), "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    Advance(10000);
    TakeCronfile();
    Advance(86400LL * 1000);
    EXPECT_EQ(TakeCronfile(), std::string(kHead) + kEnd);
}

TEST_F(Switchtable, DeletingAnActiveTableDiscardsAndRewritesAtOnceAnInactiveOneIsOnlyBlacklisted) {
    m_table->SetProfile("active", "", "",
                        Handlers({Handler("relay_w1", "3", {Action{}, Action{}}),
                                  Handler("power_w", "", {With("40", "inf", "")})}));
    m_table->SetProfile("later", Day(5), "", Handlers({Handler("relay_w2", "1", {Action{}})}));
    m_table->UpdateCrontab();
    TakeCronfile();
    SwitchAsCronWould(board::relay_w1, "active", 3);
    SwitchAsCronWould(board::relay_w1, "active", 0);

    m_table->DeleteProfile("later");
    EXPECT_EQ(TakeCronfile(), "(none)");
    EXPECT_EQ(m_blacklist, std::vector<std::string>{"later"});

    m_table->DeleteProfile("active");
    EXPECT_EQ(TakeCronfile(), kHead) << "no table is left";
    EXPECT_EQ(m_blacklist, (std::vector<std::string>{"later", "active"}));
    // One discard per device and priority: relay_w1 priority 3, and power_w without
    // priority discards priority 0 of relay_w1 and relay_w2.
    EXPECT_EQ(RulingPriority(board::relay_w1), -1);

    m_table->DeleteProfile("gone");
    EXPECT_EQ(m_blacklist.size(), 2u);
}

TEST_F(Switchtable, TheBlacklistStaysBounded) {
    for (int i = 0; i < 1500; ++i) {
        const std::string id = "t" + std::to_string(i % 1200);
        m_table->SetProfile(id, Day(3), "", Handlers({}));
        m_table->DeleteProfile(id);
    }
    EXPECT_LE(m_blacklist.size(), 1024u);
    EXPECT_EQ(m_blacklist.back(), "t299");
}

TEST_F(Switchtable, TheCronLogIsReportedOnlyWhenItIsAFileWithText) {
    fwktest::TraceCapture traces;
    const std::string log = m_box.Dir().File("crond.log");
    m_table->CheckCrondLogfile();
    EXPECT_FALSE(Traced(traces, "038", ""));
    EXPECT_FALSE(fwk::cFile::Exists(log)) << "a missing log is not made";

    const std::string secret = m_box.Dir().File("secret");
    ASSERT_TRUE(fwk::cFile::WriteAtomic(secret, "do not read", 11));
    ASSERT_EQ(::symlink(secret.c_str(), log.c_str()), 0);
    m_table->CheckCrondLogfile();
    EXPECT_FALSE(Traced(traces, "038", ""));
    EXPECT_TRUE(fwk::cFile::Exists(secret));
    ::unlink(log.c_str());

    const std::string text(300, 'x');
    ASSERT_TRUE(fwk::cFile::WriteAtomic(log, text.data(), text.size()));
    m_table->CheckCrondLogfile();
    EXPECT_TRUE(Traced(traces, "038", "Crond Logfile: " + std::string(255, 'x')));
    EXPECT_FALSE(Traced(traces, "038", std::string(256, 'x')));
    EXPECT_FALSE(fwk::cFile::Exists(log));
}

// The resource side decides these alike (its own test runs the same cases): a table
// that passes there gets all its rows here, one it refuses would get none.
class Rules : public Switchtable, public testing::WithParamInterface<switchtabletest::RuleCase> {};

TEST_P(Rules, DecideLikeTheResourceSide) {
    fwktest::TraceCapture traces;
    const switchtabletest::RuleCase& c = GetParam();
    Action action = With(c.state, c.duration, "");
    action.minutes = c.minutes;
    m_table->SetProfile("r", "", "", Handlers({Handler(c.device, "2", {action})}));
    m_table->UpdateCrontab();
    const std::string file = TakeCronfile();
    if (std::string(c.reason).empty()) {
        EXPECT_NE(file.find(" -id r" + Tail()), std::string::npos) << file;
    } else {
        EXPECT_EQ(file, std::string(kHead) + kEnd);
        EXPECT_TRUE(Traced(traces, "016", c.reason)) << c.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Rules, testing::ValuesIn(switchtabletest::kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Switchtable, RowsRunTheBoxsOwnSwitchctlAndReachItsRelayManager) {
    fwk::cPropertyList& properties = fwk::fwkProperties();
    properties.SetStringForKey("switchtable.tool-folder", "/opt/box 1/100%");
    properties.SetStringForKey("switchyard.sap", "127.0.0.1:4521");
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    m_table->UpdateCrontab();
    properties.RemoveKey("switchtable.tool-folder");
    properties.RemoveKey("switchyard.sap");
    // The shell reads the path as one word; cron passes the escaped "%" on as it is.
    EXPECT_EQ(TakeCronfile(), "PATH=/opt/box 1/100%\n30 6 * * 1-5 '/opt/box 1/100\\%/switchctl' "
                              "-command switch -name relay_s1 -priority 1 -state on -duration 2h "
                              "-id p -switchyard.sap 127.0.0.1:4521" +
                                  Tail() + kEnd);
}

TEST_F(Switchtable, AnUpdateReportsTheCronLogBeforeItRemovesIt) {
    fwktest::TraceCapture traces;
    const std::string log = m_box.Dir().File("crond.log");
    const std::string failed = "switchctl: command not carried out: no relay manager";
    ASSERT_TRUE(fwk::cFile::WriteAtomic(log, failed.data(), failed.size()));
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    m_table->UpdateCrontab();
    EXPECT_TRUE(Traced(traces, "038", "Crond Logfile: " + failed));
    EXPECT_FALSE(fwk::cFile::Exists(log));
}

struct Merge {
    const char* name;
    std::string installed;
    std::string own;
    std::string merged;
};

const std::string kMark =
    "# switchyard: the switch tables' rows; it rewrites these lines up to its end line\n";
const std::string kRow = "0 6 * * * /kvr/omvu/switchctl -command switch -id a\n";

class Merges : public testing::TestWithParam<Merge> {};

TEST_P(Merges, KeepEveryLineTheSchedulerDidNotWrite) {
    EXPECT_EQ(cSwitchtable::MergeCrontab(GetParam().installed, GetParam().own), GetParam().merged);
    // A second update finds its own lines again and keeps the others once.
    EXPECT_EQ(cSwitchtable::MergeCrontab(GetParam().merged, GetParam().own), GetParam().merged);
}

INSTANTIATE_TEST_SUITE_P(
    Crontabs, Merges,
    testing::Values(
        Merge{"NoneInstalled", "", std::string(kHead) + kRow + kEnd, kMark + kHead + kRow + kEnd},
        Merge{"ForeignLinesFirst", "MAILTO=x\n5 4 * * * backup\n" + kMark + kHead + kRow + kEnd,
              std::string(kHead) + kEnd, "MAILTO=x\n5 4 * * * backup\n" + kMark + kHead + kEnd},
        Merge{"LinesAddedAfterTheSchedulersMoveAhead",
              "1 * * * * a\n" + kMark + kHead + kRow + kEnd + "2 * * * * b",
              std::string(kHead) + kEnd, "1 * * * * a\n2 * * * * b\n" + kMark + kHead + kEnd},
        // Written before the scheduler marked its lines: they began with its path line.
        Merge{"UnmarkedOwnLines", std::string(kHead) + kRow + kEnd + "3 * * * * c\n",
              std::string(kHead) + kEnd, "3 * * * * c\n" + kMark + kHead + kEnd},
        Merge{"NoTablesStillEndsItsLines", "# mine\n", kHead, "# mine\n" + kMark + kHead + kEnd}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
