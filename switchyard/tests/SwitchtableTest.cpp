// The switch-table scheduler on the test clock: the rows it installs for tables and
// their windows, deletion, clean-up, hostile tables and the rules it shares with the
// resource side and the relays.
#include "SwitchTableRuleCases.h"
#include "SwitchtableFixture.h"

#include <unistd.h>

namespace {

using namespace switchtabletest;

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
    EXPECT_EQ(Installed(), Mark() +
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
    EXPECT_EQ(Installed(), Mark() + GetParam().row + Tail() + kEnd);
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
    EXPECT_EQ(Installed(), Mark() + kEnd);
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
    EXPECT_EQ(Installed(), Mark() + kEnd);
    EXPECT_EQ(Traced(traces, "016", "validFrom"), 1);
    EXPECT_FALSE(m_table->Profiles().front().active);
}

TEST_F(Switchtable, AWindowOpensOnItsFirstDayAndClosesAfterItsLast) {
    fwktest::TraceCapture traces;
    const std::string tomorrow = Day(1);
    m_table->SetProfile("w", tomorrow, tomorrow, Handlers({Handler("relay_s2", "2", {Action{}})}));
    Advance(10000);
    EXPECT_EQ(Installed(), Mark() + kEnd) << "not started yet";
    EXPECT_FALSE(Dropped("w")) << "not begun: a command of it is carried out";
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
    EXPECT_FALSE(Dropped("w"));

    // The table's rows have switched relay_s2 on priority 2 in the meantime.
    SwitchAsCronWould(board::relay_s2, "w");
    EXPECT_EQ(RulingPriority(board::relay_s2), 2);

    // The end of the last day: discarded, blacklisted, no rows any more.
    Advance((SecondsToEndOfDay() + 2) * 1000);
    Advance(1000);
    EXPECT_EQ(Installed(), Mark() + kEnd);
    EXPECT_EQ(RulingPriority(board::relay_s2), -1);
    EXPECT_TRUE(Dropped("w"));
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
    EXPECT_EQ(Installed(), Mark() + kEnd);
}

TEST_F(Switchtable, DeletingAnActiveTableDiscardsAndRewritesAtOnceAnotherWritesNothing) {
    m_table->SetProfile("active", "", "",
                        Handlers({Handler("relay_w1", "3", {Action{}, Action{}}),
                                  Handler("power_w", "", {With("40", "inf", "")})}));
    m_table->SetProfile("later", Day(5), "", Handlers({Handler("relay_w2", "1", {Action{}})}));
    Update();
    EXPECT_FALSE(Dropped("active"));
    EXPECT_FALSE(Dropped("later")) << "not begun yet, but held";
    SwitchAsCronWould(board::relay_w1, "active", 3);
    SwitchAsCronWould(board::relay_w1, "active", 0);
    const std::size_t installs = Installs();

    m_table->DeleteProfile("later");
    Settle();
    EXPECT_EQ(Installs(), installs);
    EXPECT_TRUE(Dropped("later")) << "blacklisted all the same";
    EXPECT_FALSE(Dropped("active"));

    m_table->DeleteProfile("active");
    EXPECT_TRUE(Dropped("active")) << "at once, before the crontab is rewritten";
    Settle();
    EXPECT_EQ(Installed(), "(none)") << "no table is left: the crontab goes with the block";
    // One discard per device and priority: relay_w1 priority 3, and power_w without
    // priority discards priority 0 of relay_w1 and relay_w2.
    EXPECT_EQ(RulingPriority(board::relay_w1), -1);

    fwktest::TraceCapture traces;
    m_table->DeleteProfile("gone");
    EXPECT_EQ(Traced(traces, "020", "Profile not found for delete, Profile id: gone", 1), 1);
}

// Whether the relay manager carries out a switch command that names a table (one by
// hand or a crontab row's, alike here): it drops it only when the box deleted that
// table, or the table ended while its rows were installed, and an update has not found
// it within its window since; also after a restart, the blacklist being kept in its
// file. Every other id is carried out: one the box never held, a table just posted, a
// table stored when it had ended already, a table held before a restart.
enum class Story {
    NeverHeld,
    Active,
    JustPosted,
    Deleted,
    DeletedBeforeItsFirstUpdate,
    Expired,
    StoredExpired,
    DeletedThenARestart,
    ExpiredThenARestart,
    ActiveThenARestart,
    ActiveThenARestartWithoutTheFile,
    DeletedThenPostedAgain,
    DeletedThenPostedAgainAndUpdated,
};

struct IdCase {
    const char* name;
    Story story;
    bool dropped;
};

class Ids : public Switchtable, public testing::WithParamInterface<IdCase> {
protected:
    void Post(const std::string& validTo = "") {
        m_table->SetProfile("t", "", validTo, Handlers({Handler("relay_s2", "2", {Action{}})}));
    }
    void Act(Story story) {
        switch (story) {
        case Story::NeverHeld:
            break;
        case Story::Active:
            Post();
            Advance(10000);
            break;
        case Story::JustPosted:
            Post();
            break;
        case Story::Deleted:
            Act(Story::Active);
            m_table->DeleteProfile("t");
            break;
        case Story::DeletedBeforeItsFirstUpdate:
            Post();
            m_table->DeleteProfile("t");
            break;
        case Story::Expired:
            Post(Day(0));
            Advance(10000);
            // The update comes 2 s after the end of the last day.
            Advance((SecondsToEndOfDay() + 3) * 1000);
            break;
        case Story::StoredExpired:
            Post(Day(-1));
            Advance(10000);
            break;
        case Story::DeletedThenARestart:
            Act(Story::Deleted);
            Restart();
            break;
        case Story::ExpiredThenARestart:
            Act(Story::Expired);
            Restart();
            break;
        case Story::ActiveThenARestart:
            Act(Story::Active);
            Restart();
            break;
        case Story::ActiveThenARestartWithoutTheFile:
            Act(Story::Active);
            ::unlink(BlacklistFile().c_str());
            Restart();
            break;
        case Story::DeletedThenPostedAgain:
            Act(Story::Deleted);
            Post();
            break;
        case Story::DeletedThenPostedAgainAndUpdated:
            Act(Story::DeletedThenPostedAgain);
            Advance(10000);
            break;
        }
        Settle();
    }
};

TEST_P(Ids, ACommandIsDroppedOnlyForATableDeletedOrEnded) {
    Act(GetParam().story);
    EXPECT_EQ(Dropped("t"), GetParam().dropped);
    EXPECT_FALSE(Dropped("acc")) << "an id of the operator's own";
    EXPECT_FALSE(Dropped("")) << "a command of no table";
}

INSTANTIATE_TEST_SUITE_P(
    Stories, Ids,
    testing::Values(
        IdCase{"NeverHeld", Story::NeverHeld, false}, IdCase{"Active", Story::Active, false},
        IdCase{"JustPosted", Story::JustPosted, false}, IdCase{"Deleted", Story::Deleted, true},
        IdCase{"DeletedBeforeItsFirstUpdate", Story::DeletedBeforeItsFirstUpdate, true},
        IdCase{"Expired", Story::Expired, true},
        IdCase{"StoredExpired", Story::StoredExpired, false},
        IdCase{"DeletedThenARestart", Story::DeletedThenARestart, true},
        IdCase{"ExpiredThenARestart", Story::ExpiredThenARestart, true},
        IdCase{"ActiveThenARestart", Story::ActiveThenARestart, false},
        IdCase{"ActiveThenARestartWithoutTheFile", Story::ActiveThenARestartWithoutTheFile, false},
        // Its id leaves the blacklist when an update finds it within its window.
        IdCase{"DeletedThenPostedAgain", Story::DeletedThenPostedAgain, true},
        IdCase{"DeletedThenPostedAgainAndUpdated", Story::DeletedThenPostedAgainAndUpdated, false}),
    [](const testing::TestParamInfo<IdCase>& info) { return info.param.name; });

// The blacklist in its file: one id a line, oldest first, readable by the owner alone;
// an id taken off is gone from it, and the update that takes it off says so.
TEST_F(Switchtable, TheBlacklistIsKeptInAFileOfItsOwnersAlone) {
    for (const char* id : {"a", "b"}) {
        m_table->SetProfile(id, "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    }
    Update();
    m_table->DeleteProfile("b");
    m_table->DeleteProfile("a");
    Settle();
    fwk::cData saved;
    ASSERT_TRUE(fwk::cFile::ReadAll(BlacklistFile(), saved));
    EXPECT_EQ(saved.ToByteString(), "b\na\n");
    struct stat status {};
    ASSERT_EQ(::lstat(BlacklistFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    fwktest::TraceCapture traces;
    m_table->SetProfile("b", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    Update();
    EXPECT_EQ(Traced(traces, "047", "Blacklist: b"), 1);
    EXPECT_EQ(Traced(traces, "049", "Reactivating Profile id: b"), 1);
    ASSERT_TRUE(fwk::cFile::ReadAll(BlacklistFile(), saved));
    EXPECT_EQ(saved.ToByteString(), "a\n");
}

// A box without tables leaves no block in the crontab, also one that an earlier box
// left there: the first update comes at the start, whether a table comes or none.
TEST_F(Switchtable, TheFirstUpdateAfterTheStartTakesAnOldBlockOutWithoutAnyTable) {
    const std::string own = "5 4 * * * backup-tool\n";
    const std::string old = own + Mark() +
                            "* * * * * /kvr/omvu/switchctl -command switch -name relay_s2 "
                            "-priority 2 -state on -duration inf -id every-minute\n" +
                            kEnd;
    ASSERT_TRUE(fwk::cFile::WriteAtomic(File("installed"), old.data(), old.size()));
    EXPECT_FALSE(Dropped("every-minute")) << "its rows switch until the block is out";
    m_table->Start();
    Advance(9999);
    EXPECT_EQ(Installed(), old) << "a table may still come";
    Advance(1);
    EXPECT_EQ(Installed(), own);
}

// A blacklist that cannot be saved: the update fails, is told and tried again like a
// failed install, and the file is right once it can be written. The commands of the
// deleted table are dropped meanwhile.
TEST_F(Switchtable, ABlacklistThatCannotBeSavedIsSavedAgain) {
    fwktest::TraceCapture traces;
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    Update();
    ASSERT_NE(Installed().find(" -id p" + Tail()), std::string::npos) << Installed();
    ASSERT_EQ(::mkdir(BlacklistFile().c_str(), 0700), 0);
    m_table->DeleteProfile("p");
    Settle();
    EXPECT_EQ(Traced(traces, "055", "The switch-table blacklist cannot be saved", 1), 1);
    EXPECT_TRUE(Dropped("p")) << "blacklisted all the same";
    ASSERT_EQ(::rmdir(BlacklistFile().c_str()), 0);
    Advance(2000);
    fwk::cData saved;
    ASSERT_TRUE(fwk::cFile::ReadAll(BlacklistFile(), saved));
    EXPECT_EQ(saved.ToByteString(), "p\n");
    EXPECT_EQ(Installed(), "(none)") << "the last table is gone, and its block with it";
}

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
        EXPECT_EQ(Installed(), Mark() + kEnd);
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
    EXPECT_EQ(Installed(), Mark() +
                               "30 6 * * 1-5 '/opt/box 1/100\\%/switchctl' "
                               "-command switch -name relay_s1 -priority 1 -state on "
                               "-duration 2h -id p -switchyard.sap 127.0.0.1:4521" +
                               Tail() + kEnd);
}

} // namespace
