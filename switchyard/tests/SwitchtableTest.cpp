// The switch-table scheduler on the test clock: the crontab it installs for tables and
// their windows, deletion, clean-up, hostile tables, failed installs, the cron log
// check. Its crontab program here is a script that keeps the installed crontab in the
// test's folder.
#include "switchtable.h"
#include "RelayTestSupport.h"
#include "relaisinterlock.h"

#include "SwitchTableRuleCases.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cService.h"
#include "fwk/sCalendar.h"
#include "fwk/s_swt_switchhandler.h"
#include "fwktest/Loopback.h"
#include "fwktest/TraceCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using switchYard::cSwitchtable;

const std::string kMark =
    "# switchyard: the switch tables' rows; it rewrites these lines up to its end line\n";
const std::string kEnd = "############## end of file ###################\n";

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
public:
    std::string File(const std::string& name) const { return m_box.Dir().File(name); }

protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(File("cron").c_str(), 0700), 0);
        // crontab as the system's: it lists, installs and removes the user's crontab, here
        // the file "installed"; "fail" and "fail-list" make it fail like a full disk.
        const std::string installed = File("installed");
        std::ofstream(File("crontab"))
            << "#!/bin/sh\nt='" << installed << "'\ncase \"$1\" in\n"
            << "-l) [ -e '" << File("fail-list") << "' ] && { echo 'crontab: cannot read' >&2; "
            << "exit 1; }\n"
            << "    [ -e \"$t\" ] || { echo 'no crontab for tester' >&2; exit 1; }\n"
            << "    exec cat \"$t\" ;;\n"
            << "-r) rm \"$t\" 2>/dev/null || { echo 'no crontab for tester' >&2; exit 1; } ;;\n"
            << "*) [ -e '" << File("fail") << "' ] && { echo 'crontab: disk full' >&2; exit 1; }\n"
            << "   stat -c %a \"$1\" > '" << File("given") << "'\n"
            << "   cp \"$1\" \"$t\" && echo >> '" << File("runs") << "' ;;\nesac\n";
        ASSERT_EQ(::chmod(File("crontab").c_str(), 0755), 0);
        fwk::fwkProperties().SetStringForKey("switchtable.crontab", File("crontab"));
        m_interlock.Startup();
        m_table = new cSwitchtable(&m_service);
        m_table->SetServiceParts(&m_interlock, nullptr, &m_blacklist);
    }
    void TearDown() override {
        m_table->Release();
        for (const char* key : {"switchtable.crontab", "switchtable.tool-folder"}) {
            fwk::fwkProperties().RemoveKey(key);
        }
    }
    // Turns the loop until every crontab run the scheduler started has ended.
    void Settle() {
        for (;;) {
            while (m_service.RunOnce(0)) {
            }
            if (!m_table->Installing()) {
                return;
            }
            ASSERT_TRUE(fwktest::RunUntil(
                {&m_service}, [&] { return !m_table->Installing(); }, 10000));
        }
    }
    void Advance(long long ms) {
        fwk::cClock::Advance(ms);
        Settle();
    }
    void Update() {
        m_table->UpdateCrontab();
        Settle();
    }
    // The crontab installed now, or "(none)".
    std::string Installed() const {
        fwk::cData data;
        return fwk::cFile::ReadAll(File("installed"), data) ? data.ToByteString() : "(none)";
    }
    // How many crontabs were installed so far.
    std::size_t Installs() const {
        fwk::cData data;
        return fwk::cFile::ReadAll(File("runs"), data) ? data.Size() : 0;
    }
    // The end of every row: switchctl's errors go to the cron log.
    std::string Tail() const {
        return " -trace.levels none 2>&1 >/dev/null | { /bin/dd of=" + File("cron/crond.log") +
               " oflag=append,nofollow,nonblock conv=notrunc status=none 2>/dev/null || /bin/cat "
               ">/dev/null; }\n";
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
    // How many traces of the scheduler with this id and level hold `text`.
    static int Traced(const fwktest::TraceCapture& traces, const std::string& id,
                      const std::string& text, int level = -1) {
        int found = 0;
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            if (entry.module == "SWITCHTABLE" && entry.id == id &&
                (level < 0 || entry.level == level) && entry.text.find(text) != std::string::npos) {
                ++found;
            }
        }
        return found;
    }

    switchyardtest::BoxFolders m_box;
    fwk::cService m_service;
    switchYard::cRelaisInterlock m_interlock;
    std::vector<std::string> m_blacklist;
    cSwitchtable* m_table = nullptr;
};

TEST_F(Switchtable, WithoutTablesNothingIsInstalledAndTheCronLogStays) {
    const std::string log = File("cron/crond.log");
    ASSERT_TRUE(fwk::cFile::WriteAtomic(log, "old", 3));
    Update();
    EXPECT_EQ(Installed(), "(none)");
    EXPECT_EQ(Installs(), 0u) << "no crontab is made for nothing";
    EXPECT_TRUE(fwk::cFile::Exists(log));

    // A change of the clock with the user's own crontab: it stays as it is.
    ASSERT_TRUE(fwk::cFile::WriteAtomic(File("installed"), "MAILTO=x\n", 9));
    m_table->SystemTimeChanged();
    Advance(10000);
    EXPECT_EQ(Installed(), "MAILTO=x\n");
    Advance(100LL * 86400 * 1000);
    EXPECT_EQ(Installs(), 0u) << "no update is scheduled";
}

TEST_F(Switchtable, ChangesAreDebouncedAndTheFileIsTheOwnersAlone) {
    m_table->SetProfile("p7", "", "", Handlers({Handler("relay_w1", "2", {Action{}})}));
    Advance(9999);
    EXPECT_EQ(Installed(), "(none)");
    m_table->SetProfile("p8", "", "", Handlers({Handler("relay_w2", "1", {Action{}})}));
    Advance(9999);
    EXPECT_EQ(Installed(), "(none)") << "a further change starts the wait over";
    // A planted link is replaced, never followed.
    const std::string target = File("target");
    ASSERT_EQ(::symlink(target.c_str(), File("cron/switchtable.cron").c_str()), 0);
    Advance(1);
    EXPECT_FALSE(fwk::cFile::Exists(target));
    fwk::cData given;
    ASSERT_TRUE(fwk::cFile::ReadAll(File("given"), given));
    EXPECT_EQ(given.ToByteString(), "600\n");
    EXPECT_FALSE(fwk::cFile::Exists(File("cron/switchtable.cron"))) << "gone after the run";
    EXPECT_EQ(Installed(), kMark +
                               "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_w1 "
                               "-priority 2 -state on -duration 2h -id p7" +
                               Tail() +
                               "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_w2 "
                               "-priority 1 -state on -duration 2h -id p8" +
                               Tail() + kEnd);
    EXPECT_EQ(Installs(), 1u);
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
    Update();
    EXPECT_EQ(Installed(), kMark + GetParam().row + Tail() + kEnd);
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
    Update();
    EXPECT_EQ(Installed(), kMark + kEnd);
    EXPECT_EQ(Traced(traces, "016", GetParam().field), 1) << GetParam().field;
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
    Update();
    EXPECT_EQ(Installed(), kMark + kEnd);
    EXPECT_EQ(Traced(traces, "016", "validFrom"), 1);
    EXPECT_FALSE(m_table->Profiles().front().active);
}

TEST_F(Switchtable, AWindowOpensOnItsFirstDayAndClosesAfterItsLast) {
    fwktest::TraceCapture traces;
    const std::string tomorrow = Day(1);
    m_table->SetProfile("w", tomorrow, tomorrow, Handlers({Handler("relay_s2", "2", {Action{}})}));
    Advance(10000);
    EXPECT_EQ(Installed(), kMark + kEnd) << "not started yet";
    // The next update comes at the start of tomorrow.
    const int updates = Traced(traces, "030", "");
    const long long toStart = (SecondsToEndOfDay() + 1) * 1000;
    Advance(toStart - 1000);
    EXPECT_EQ(Traced(traces, "030", ""), updates);
    Advance(1000);
    // The update may run in the start second itself, which is not yet after the start.
    Advance(1000);
    Advance(1000);
    EXPECT_NE(Installed().find("-name relay_s2 -priority 2 -state on -duration 2h -id w" + Tail()),
              std::string::npos);

    // The table's rows have switched relay_s2 on priority 2 in the meantime.
    SwitchAsCronWould(board::relay_s2, "w");
    EXPECT_EQ(RulingPriority(board::relay_s2), 2);

    // The end of the last day: discard and blacklist, no rows any more.
    Advance((SecondsToEndOfDay() + 2) * 1000);
    Advance(1000);
    EXPECT_EQ(Installed(), kMark + kEnd);
    EXPECT_EQ(RulingPriority(board::relay_s2), -1);
    EXPECT_EQ(m_blacklist, std::vector<std::string>{"w"});
    EXPECT_EQ(Traced(traces, "048", "w"), 0);

    // A day after the end the next update cleans up, once.
    Advance(86400LL * 1000);
    Update();
    EXPECT_EQ(Traced(traces, "048", "Profile deleted, Id: w, validTo: " + tomorrow), 1);
    Update();
    EXPECT_EQ(Traced(traces, "048", ""), 1);
}

TEST_F(Switchtable, AFarWindowIsLookedAtAgainAfterADayAtMost) {
    fwktest::TraceCapture traces;
    m_table->SetProfile("far", Day(400), "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    Advance(10000);
    const int updates = Traced(traces, "030", "");
    Advance(86400LL * 1000);
    EXPECT_EQ(Traced(traces, "030", ""), updates + 1);
    EXPECT_EQ(Installed(), kMark + kEnd);
}

TEST_F(Switchtable, DeletingAnActiveTableDiscardsAndRewritesAtOnceAnInactiveOneIsOnlyBlacklisted) {
    m_table->SetProfile("active", "", "",
                        Handlers({Handler("relay_w1", "3", {Action{}, Action{}}),
                                  Handler("power_w", "", {With("40", "inf", "")})}));
    m_table->SetProfile("later", Day(5), "", Handlers({Handler("relay_w2", "1", {Action{}})}));
    Update();
    SwitchAsCronWould(board::relay_w1, "active", 3);
    SwitchAsCronWould(board::relay_w1, "active", 0);
    const std::size_t installs = Installs();

    m_table->DeleteProfile("later");
    Settle();
    EXPECT_EQ(Installs(), installs);
    EXPECT_EQ(m_blacklist, std::vector<std::string>{"later"});

    m_table->DeleteProfile("active");
    Settle();
    EXPECT_EQ(Installed(), "(none)") << "no table is left: the crontab goes with the block";
    EXPECT_EQ(m_blacklist, (std::vector<std::string>{"later", "active"}));
    // One discard per device and priority: relay_w1 priority 3, and power_w without
    // priority discards priority 0 of relay_w1 and relay_w2.
    EXPECT_EQ(RulingPriority(board::relay_w1), -1);

    m_table->DeleteProfile("gone");
    EXPECT_EQ(m_blacklist.size(), 2u);
}

// The block comes and goes with the tables; the user's lines stay as they were, the
// one after a PATH line of theirs too.
TEST_F(Switchtable, TheUsersLinesStayAndTheBlockGoesWithTheLastTable) {
    const std::string own = "PATH=/kvr/omvu\n5 4 * * * backup-tool\n";
    ASSERT_TRUE(fwk::cFile::WriteAtomic(File("installed"), own.data(), own.size()));
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    Advance(10000);
    const std::string row = "30 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_s1 "
                            "-priority 1 -state on -duration 2h -id p" +
                            Tail();
    EXPECT_EQ(Installed(), own + kMark + row + kEnd);
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    Advance(10000);
    EXPECT_EQ(Installed(), own + kMark + row + kEnd) << "an update of the table keeps them";
    m_table->DeleteProfile("p");
    Settle();
    EXPECT_EQ(Installed(), own);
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

// What may lie at the cron log's path: the check reads only a file of its own, quotes
// it as one line with its control bytes escaped, and removes whatever it found there,
// a link without following it.
struct LogCase {
    const char* name;
    std::function<void(const std::string& log, const std::string& other)> plant;
    std::string traced; // empty: nothing reported
};

class CronLogs : public Switchtable, public testing::WithParamInterface<LogCase> {};

TEST_P(CronLogs, OnlyAFileOfItsOwnIsReadAndNothingStays) {
    fwktest::TraceCapture traces;
    const std::string log = File("cron/crond.log");
    const std::string other = File("other");
    ASSERT_TRUE(fwk::cFile::WriteAtomic(other, "do not read", 11));
    GetParam().plant(log, other);
    m_table->CheckCrondLogfile();
    if (GetParam().traced.empty()) {
        EXPECT_EQ(Traced(traces, "038", ""), 0);
    } else {
        EXPECT_EQ(Traced(traces, "038", "Crond Logfile: " + GetParam().traced, 1), 1);
    }
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        EXPECT_EQ(entry.text.find("do not read"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find_first_of("\n\x1b"), std::string::npos) << entry.text;
    }
    struct stat status {};
    EXPECT_NE(::lstat(log.c_str(), &status), 0) << "nothing stays at the log's path";
    fwk::cData kept;
    ASSERT_TRUE(fwk::cFile::ReadAll(other, kept));
    EXPECT_EQ(kept.ToByteString(), "do not read");
}

INSTANTIATE_TEST_SUITE_P(
    Planted, CronLogs,
    testing::Values(LogCase{"Nothing", [](const std::string&, const std::string&) {}, ""},
                    LogCase{"AnEmptyFile",
                            [](const std::string& log, const std::string&) {
                                ASSERT_TRUE(fwk::cFile::WriteAtomic(log, "", 0));
                                ASSERT_EQ(::unlink(log.c_str()), 0);
                            },
                            ""},
                    LogCase{"ALink",
                            [](const std::string& log, const std::string& other) {
                                ASSERT_EQ(::symlink(other.c_str(), log.c_str()), 0);
                            },
                            "not a file of its own"},
                    LogCase{"AHardLink",
                            [](const std::string& log, const std::string& other) {
                                ASSERT_EQ(::link(other.c_str(), log.c_str()), 0);
                            },
                            "not a file of its own"},
                    LogCase{"APipe",
                            [](const std::string& log, const std::string&) {
                                ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
                            },
                            "not a file of its own"},
                    LogCase{"ALongFile",
                            [](const std::string& log, const std::string&) {
                                const std::string text(300, 'x');
                                ASSERT_TRUE(fwk::cFile::WriteAtomic(log, text.data(), text.size()));
                            },
                            std::string(255, 'x')},
                    LogCase{"AForgedFile",
                            [](const std::string& log, const std::string&) {
                                const std::string text =
                                    "\x1b[2Jx\nSWITCHTABLE 048 Profile deleted, Id: a\n";
                                ASSERT_TRUE(fwk::cFile::WriteAtomic(log, text.data(), text.size()));
                            },
                            "\\x1b[2Jx\\x0aSWITCHTABLE 048 Profile deleted, Id: a\\x0a"}),
    [](const auto& info) { return std::string(info.param.name); });

// The resource side decides these alike (its own test runs the same cases): a table
// that passes there gets all its rows here, one it refuses would get none. Each
// duration and delay also goes to the relays as a command's: they read exactly those
// that pass.
class Rules : public Switchtable, public testing::WithParamInterface<switchtabletest::RuleCase> {};

TEST_P(Rules, DecideLikeTheResourceSideAndTheRelays) {
    fwktest::TraceCapture traces;
    const switchtabletest::RuleCase& c = GetParam();
    Action action = With(c.state, c.duration, c.delay);
    action.minutes = c.minutes;
    m_table->SetProfile(c.id, "", "", Handlers({Handler(c.device, "2", {action})}));
    Update();
    const std::string reason = c.reason;
    if (reason.empty()) {
        EXPECT_NE(Installed().find(std::string(" -id ") + c.id + Tail()), std::string::npos)
            << Installed();
    } else {
        EXPECT_EQ(Installed(), kMark + kEnd);
        EXPECT_EQ(Traced(traces, "016", reason), 1) << reason;
    }
    const auto accepted = [&](const std::string& duration, const std::string& delay) {
        auto* request = switchyardtest::Request(
            {switchyardtest::Command(board::relay_s1, switchIO::command_on, 2, duration, delay)});
        switchIO::ccRelaisSwitchResponse answer;
        m_interlock.Switch(request, &answer);
        request->Release();
        return switchyardtest::Entries(answer).at(0).find(" accepted") != std::string::npos;
    };
    if (!std::string(c.duration).empty()) {
        EXPECT_EQ(accepted(c.duration, ""),
                  reason.rfind("invalid duration parameter", 0) == std::string::npos);
    }
    if (!std::string(c.delay).empty()) {
        EXPECT_EQ(accepted("inf", c.delay),
                  reason.rfind("invalid activationDelay parameter", 0) == std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Rules, testing::ValuesIn(switchtabletest::kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Switchtable, RowsRunTheBoxsOwnSwitchctlAndReachItsRelayManager) {
    fwk::cPropertyList& properties = fwk::fwkProperties();
    properties.SetStringForKey("switchtable.tool-folder", "/opt/box 1/100%");
    properties.SetStringForKey("switchyard.sap", "127.0.0.1:4521");
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    Update();
    properties.RemoveKey("switchyard.sap");
    // The shell reads the path as one word; cron passes the escaped "%" on as it is.
    // The block sets no PATH: the user's lines after it keep theirs.
    EXPECT_EQ(Installed(), kMark +
                               "30 6 * * 1-5 '/opt/box 1/100\\%/switchctl' "
                               "-command switch -name relay_s1 -priority 1 -state on "
                               "-duration 2h -id p -switchyard.sap 127.0.0.1:4521" +
                               Tail() + kEnd);
}

TEST_F(Switchtable, AnUpdateReportsTheCronLogBeforeItRemovesIt) {
    fwktest::TraceCapture traces;
    const std::string log = File("cron/crond.log");
    const std::string failed = "switchctl: command not carried out: no relay manager";
    ASSERT_TRUE(fwk::cFile::WriteAtomic(log, failed.data(), failed.size()));
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    Update();
    EXPECT_EQ(Traced(traces, "038", "Crond Logfile: " + failed), 1);
    EXPECT_FALSE(fwk::cFile::Exists(log));
}

// An install that fails is tried again, after 2 s, then 4 s, ...: the first failure
// reaches the audit (error level), its repeat does not, and once the cause is gone the
// rows are installed without any further change, which reaches the audit too.
struct FailureCase {
    const char* name;
    std::function<void(Switchtable&)> cause;
    std::function<void(Switchtable&)> cure;
    const char* id;
    const char* text;
};

class InstallFailures : public Switchtable, public testing::WithParamInterface<FailureCase> {};

TEST_P(InstallFailures, AreTriedAgainUntilTheRowIsInstalled) {
    fwktest::TraceCapture traces;
    GetParam().cause(*this);
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    Advance(10000);
    EXPECT_EQ(Traced(traces, GetParam().id, GetParam().text, 1), 1);
    Advance(2000);
    EXPECT_EQ(Traced(traces, GetParam().id, GetParam().text), 2) << "tried again after 2 s";
    EXPECT_EQ(Traced(traces, GetParam().id, GetParam().text, 1), 1) << "audited once";
    EXPECT_EQ(Installed(), "(none)");

    GetParam().cure(*this);
    Advance(3999);
    EXPECT_EQ(Installed(), "(none)") << "the next try comes 4 s later";
    Advance(1);
    EXPECT_NE(Installed().find(" -id p" + Tail()), std::string::npos) << Installed();
    EXPECT_EQ(Traced(traces, "052", "Crontab installed again after 2 failed attempts", 1), 1);
    Advance(600000);
    EXPECT_EQ(Installs(), 1u) << "and it stays installed";
}

void Touch(Switchtable& t, const char* name) {
    ASSERT_TRUE(fwk::cFile::WriteAtomic(t.File(name), "", 0));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, InstallFailures,
    testing::Values(
        FailureCase{
            "TheFileCannotBeWritten",
            [](Switchtable& t) {
                ASSERT_EQ(::mkdir(t.File("cron/switchtable.cron").c_str(), 0700), 0);
            },
            [](Switchtable& t) { ASSERT_EQ(::rmdir(t.File("cron/switchtable.cron").c_str()), 0); },
            "032", "Error on creating contab file"},
        FailureCase{"CrontabFails", [](Switchtable& t) { Touch(t, "fail"); },
                    [](Switchtable& t) { ::unlink(t.File("fail").c_str()); }, "053",
                    "Crontab not installed: crontab exited with 1: crontab: disk full"},
        FailureCase{"TheCrontabCannotBeListed", [](Switchtable& t) { Touch(t, "fail-list"); },
                    [](Switchtable& t) { ::unlink(t.File("fail-list").c_str()); }, "050",
                    "The installed crontab cannot be read, it stays as it is: crontab exited "
                    "with 1: crontab: cannot read"},
        FailureCase{"NoCrontabProgram",
                    [](Switchtable& t) {
                        fwk::fwkProperties().SetStringForKey("switchtable.crontab",
                                                             t.File("no-such-crontab"));
                    },
                    [](Switchtable& t) {
                        fwk::fwkProperties().SetStringForKey("switchtable.crontab",
                                                             t.File("crontab"));
                    },
                    "041", "Error on starting crontab.."},
        FailureCase{"AFolderOthersMayWrite",
                    [](Switchtable& t) { ASSERT_EQ(::chmod(t.File("cron").c_str(), 0777), 0); },
                    [](Switchtable& t) { ASSERT_EQ(::chmod(t.File("cron").c_str(), 0700), 0); },
                    "054", "may be written by others"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Switchtable, ACrontabThatDoesNotEndIsEndedAndTriedAgain) {
    fwktest::TraceCapture traces;
    std::ofstream(File("crontab")) << "#!/bin/sh\nexec sleep 60\n";
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    fwk::cClock::Advance(10000);
    while (m_service.RunOnce(0)) {
    }
    ASSERT_TRUE(m_table->Installing());
    fwk::cClock::Advance(30000);
    Settle();
    EXPECT_EQ(Traced(traces, "050", "crontab was ended by signal 9", 1), 1);
}

struct Merge {
    const char* name;
    std::string installed;
    std::string own;
    std::string merged;
};

const std::string kRow = "0 6 * * * /kvr/omvu/switchctl -command switch -id a\n";

class Merges : public testing::TestWithParam<Merge> {};

TEST_P(Merges, KeepEveryLineTheSchedulerDidNotWrite) {
    EXPECT_EQ(cSwitchtable::MergeCrontab(GetParam().installed, GetParam().own), GetParam().merged);
    // A second update finds its own lines again and keeps the others once.
    EXPECT_EQ(cSwitchtable::MergeCrontab(GetParam().merged, GetParam().own), GetParam().merged);
}

INSTANTIATE_TEST_SUITE_P(
    Crontabs, Merges,
    testing::Values(Merge{"NoneInstalled", "", cSwitchtable::Block(kRow), kMark + kRow + kEnd},
                    Merge{"ForeignLinesFirst", "MAILTO=x\n5 4 * * * backup\n" + kMark + kRow + kEnd,
                          cSwitchtable::Block(""), "MAILTO=x\n5 4 * * * backup\n" + kMark + kEnd},
                    Merge{"LinesAddedAfterTheSchedulersMoveAhead",
                          "1 * * * * a\n" + kMark + kRow + kEnd + "2 * * * * b",
                          cSwitchtable::Block(""), "1 * * * * a\n2 * * * * b\n" + kMark + kEnd},
                    // Only the mark line starts the scheduler's lines: a PATH line of the user's,
                    // whatever it names, and the lines after it are the user's.
                    Merge{"AUsersPathLine", "PATH=/kvr/omvu\n5 4 * * * backup-tool\n",
                          cSwitchtable::Block(kRow),
                          "PATH=/kvr/omvu\n5 4 * * * backup-tool\n" + kMark + kRow + kEnd},
                    // An earlier scheduler's block set a PATH: it goes with the block.
                    Merge{"AnEarlierBlockWithItsPath",
                          "3 * * * * c\n" + kMark + "PATH=/kvr/omvu\n" + kRow + kEnd,
                          cSwitchtable::Block(kRow), "3 * * * * c\n" + kMark + kRow + kEnd},
                    Merge{"AMarkWithoutItsEndMarksItselfAlone",
                          "1 * * * * a\n" + kMark + "2 * * * * b\n", cSwitchtable::Block(""),
                          "1 * * * * a\n2 * * * * b\n" + kMark + kEnd},
                    Merge{"NoTablesNoBlock", "# mine\n" + kMark + kRow + kEnd, "", "# mine\n"},
                    Merge{"NoTablesNoLinesNoCrontab", kMark + kRow + kEnd, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
