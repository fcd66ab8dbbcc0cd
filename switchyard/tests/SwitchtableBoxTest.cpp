// Switch tables on the whole box from box.conf, with a crontab program that keeps the
// installed crontab in the box's folder (so the user's own crontab is never touched): a
// failed install is tried again until its row is there, a crontab that hangs is ended
// with what it started, whatever lies at the rows' error log a row still switches and
// nothing of it becomes a record, what rows write there while it is read is reported
// next, escaped once, a folder others may write stops the box, a guessed switch-table
// password is audited, never shown, a command that names a table is dropped only when
// the box deleted that table or it ended, also after a restart of the relay manager,
// and an old box's block switches on a fresh box until that takes it out.
#include "SwitchtableBox.h"

#include "peertest/AuditFile.h"
#include "peertest/HanBox.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "journalio/cAuditBound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace switchtablebox;

const char* const kEndLine = "############## end of file ###################";

// Gone, or ended and not yet reaped by whoever took it over.
bool Ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name, state;
    return !(stat >> pidField >> name >> state) || state == "Z";
}

class SwitchTables : public testing::Test {
protected:
    void SetUp() override {
        // crontab as the system's, on the file "installed"; "fail" makes it fail, "hang"
        // makes it start a program and wait (its pid in "child"), "slow" holds an install
        // after its copy until the file goes.
        std::ofstream(m_box.F("crontab"))
            << "#!/bin/sh\n[ -e '" << m_box.F("hang") << "' ] && { sleep 100 & echo $! > '"
            << m_box.F("child") << "'; exec sleep 100; }\nt='" << m_box.F("installed")
            << "'\ncase \"$1\" in\n"
            << "-l) [ -e \"$t\" ] || { echo 'no crontab for tester' >&2; exit 1; }\n"
            << "    exec cat \"$t\" ;;\n"
            << "-r) rm \"$t\" ;;\n"
            << "*) [ -e '" << m_box.F("fail") << "' ] && { echo 'crontab: disk full' >&2; "
            << "exit 1; }\n"
            << "   cp \"$1\" \"$t\"\n   while [ -e '" << m_box.F("slow")
            << "' ]; do sleep 0.1; done ;;\nesac\n";
        ASSERT_EQ(::chmod(m_box.F("crontab").c_str(), 0755), 0);
        BeforeStart();
        ASSERT_TRUE(
            m_box.Up(BOX_CONF, {{"switchyard", " -switchtable.crontab " + m_box.F("crontab")}}))
            << m_box.Output();
        std::string body;
        ASSERT_EQ(m_box.PostReached("/pux/kmb/cls/puxuser/otto", kOtto, body), 201) << body;
    }

    // What a test needs in place before the box starts.
    virtual void BeforeStart() {}

    int Post(const std::string& id, const std::string& table, const std::string& login = kLogin) {
        std::string body;
        return m_box.Curl(m_box.Listen(), "admin", kTables + id + login,
                          peertest::HanBox::Post(table), body);
    }
    // The scheduler's rows once `done` holds for the installed crontab (it waits some
    // 10 s for further changes before it installs).
    // Bounds that a loaded machine and the sanitized build keep within.
    bool WaitForCrontab(const std::function<bool(const std::string&)>& done, int ms = 60000) {
        return fwktest::WaitUntil([&] { return done(m_box.Text("installed")); }, ms);
    }
    bool Audited(const std::string& text, int ms = 60000) {
        return peertest::AuditedWithin(m_box.F("log/audit.sqldb"), text, ms);
    }
    // switchctl run by hand against the box's relay manager, as a row runs it: its exit
    // code.
    int Switchctl(const std::string& relay, const std::string& id) {
        fwktest::ChildProcess tool(fwktest::BinDir() + "/switchctl",
                                   {"-command", "switch", "-name", relay, "-priority", "1",
                                    "-state", "on", "-duration", "inf", "-id", id,
                                    "-switchyard.sap", m_box.Sap("switchyard")});
        return tool.Wait(20000);
    }
    int Delete(const std::string& id) {
        std::string body;
        return m_box.Curl(m_box.Listen(), "admin", std::string(kTables) + id + kLogin,
                          peertest::HanBox::Suite({"-X", "DELETE"}), body);
    }
    // The relay manager killed; the service control manager starts it again.
    void RestartRelayManager() {
        const int yard = fwktest::ChildPids(m_box.Scm()->Pid())["switchyard"];
        ASSERT_GT(yard, 0);
        ASSERT_EQ(::kill(yard, SIGKILL), 0);
        ASSERT_TRUE(m_box.Scm()->WaitForOutput("scm: run level 20 reached", 2, 60000))
            << m_box.Output();
    }
    long long Records(const std::string& containing) {
        sqlite3* db = nullptr;
        long long count = -1;
        if (sqlite3_open_v2(m_box.F("log/audit.sqldb").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            count = peertest::StoredAuditRecords(db, containing);
        }
        sqlite3_close(db);
        return count;
    }

    peertest::HanBox m_box;
};

// A failed install, its cause gone: the row comes without any further request, and
// both the failure and the recovery are in the audit trail.
struct Failure {
    const char* name;
    std::function<void(peertest::HanBox&)> cause;
    std::function<void(peertest::HanBox&)> cure;
    const char* audited;
};

class InstallFailures : public SwitchTables, public testing::WithParamInterface<Failure> {};

TEST_P(InstallFailures, TheRowComesOnceTheCauseIsGone) {
    GetParam().cause(m_box);
    ASSERT_EQ(Post("night", Table("night", "relay_s1", "0", "3")), 201);
    ASSERT_TRUE(Audited(GetParam().audited)) << GetParam().audited;
    EXPECT_FALSE(HasRow(m_box.Text("installed"), "night"));
    GetParam().cure(m_box);
    std::string crontab;
    EXPECT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return HasRow(text, "night");
    })) << crontab;
    EXPECT_TRUE(Audited("Crontab installed again after "));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, InstallFailures,
    testing::Values(Failure{"TheCronFileCannotBeWritten",
                            [](peertest::HanBox& box) {
                                ASSERT_EQ(::mkdir(box.F("cron/switchtable.cron").c_str(), 0700), 0);
                            },
                            [](peertest::HanBox& box) {
                                ASSERT_EQ(::rmdir(box.F("cron/switchtable.cron").c_str()), 0);
                            },
                            "Error on creating contab file"},
                    Failure{"CrontabExitsWithAnError",
                            [](peertest::HanBox& box) { std::ofstream(box.F("fail")) << ""; },
                            [](peertest::HanBox& box) { ::unlink(box.F("fail").c_str()); },
                            "Crontab not installed: crontab exited with 1: crontab: disk full"}),
    [](const auto& info) { return std::string(info.param.name); });

// What someone put at the rows' error log: the row switches all the same and ends at
// once, no link is followed, the cron log check removes it, and a text there is quoted
// in one record, never taken for records of the box's own.
struct Planted {
    const char* name;
    std::function<void(const std::string& log, const std::string& target)> plant;
    const char* reported;
};

class ErrorLogs : public SwitchTables, public testing::WithParamInterface<Planted> {};

TEST_P(ErrorLogs, NeitherStopARowNorBecomeRecords) {
    ASSERT_EQ(Post("night", Table("night", "relay_s2", "0", "3")), 201);
    std::string crontab;
    ASSERT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return HasRow(text, "night");
    })) << crontab;
    const std::string log = m_box.F("cron/crond.log");
    const std::string target = m_box.F("target");
    GetParam().plant(log, target);

    EXPECT_EQ(RunAsCron(Rows(crontab).at(0)), 0);
    EXPECT_TRUE(fwktest::WaitUntil([&] { return m_box.Text("board/relay_s2") == "1\n"; }, 10000));
    EXPECT_FALSE(fwk::cFile::Exists(target)) << "a link is not followed";

    // The next update checks the log before it installs.
    ASSERT_EQ(Post("morning", Table("morning", "relay_w1", "0", "6")), 201);
    EXPECT_TRUE(Audited(GetParam().reported));
    EXPECT_TRUE(WaitForCrontab([](const std::string& text) { return HasRow(text, "morning"); }));
    struct stat status {};
    EXPECT_NE(::lstat(log.c_str(), &status), 0) << "the check removed it";
    // The forged escape sequence itself: a lone 0x1b byte may be a length or a time
    // in a stored record.
    EXPECT_EQ(Records("\x1b[2J"), 0) << "no raw control sequence in the audit trail";
    EXPECT_EQ(Records("Profile deleted, Id: forged"),
              Records("Something in crond logfile found: \\x1b[2JProfile deleted, Id: forged"))
        << "the forged line is quoted, never a record of its own";
}

INSTANTIATE_TEST_SUITE_P(
    AtTheLogsPath, ErrorLogs,
    testing::Values(Planted{"APipe",
                            [](const std::string& log, const std::string&) {
                                ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
                            },
                            "Crond Logfile: not a file of its own, removed"},
                    Planted{"ALink",
                            [](const std::string& log, const std::string& target) {
                                ASSERT_EQ(::symlink(target.c_str(), log.c_str()), 0);
                            },
                            "Crond Logfile: not a file of its own, removed"},
                    Planted{"AForgedText",
                            [](const std::string& log, const std::string&) {
                                std::ofstream(log)
                                    << "\x1b[2JProfile deleted, Id: forged, validTo: x\n"
                                    << "Schalte relay_s1 --> on\n";
                            },
                            "Something in crond logfile found"}),
    [](const auto& info) { return std::string(info.param.name); });

// A crontab that hangs is ended at the bound together with the program it started; the
// install is tried again and, crontab working again, the row comes.
TEST_F(SwitchTables, AHungCrontabIsEndedWithWhatItStarted) {
    std::ofstream(m_box.F("hang")) << "";
    ASSERT_EQ(Post("night", Table("night", "relay_s1", "0", "3")), 201);
    int child = 0;
    ASSERT_TRUE(fwktest::WaitUntil(
        [&] { return (std::ifstream(m_box.F("child")) >> child) && child > 0; }, 60000));
    EXPECT_TRUE(Audited("crontab was ended by signal 9"));
    EXPECT_TRUE(fwktest::WaitUntil([&] { return Ended(child); }, 5000)) << "what it started too";
    ::unlink(m_box.F("hang").c_str());
    EXPECT_TRUE(WaitForCrontab([](const std::string& text) { return HasRow(text, "night"); }));
    ::kill(child, SIGKILL);
}

// The library that lets a process run on a wall clock of the test's choosing; the case
// that needs it is skipped where the package is not installed.
constexpr char kFakeTime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// A command that names a table, by hand (switchctl) and from the table's row as cron
// runs it: dropped only when the box deleted the table or the table ended while its
// rows were installed, also after the relay manager was started again; carried out for
// an id the box never held, a table in force, one just posted, and a table in force
// across a restart.
enum class Story {
    NeverHeld,
    InForce,
    JustPosted,
    Deleted,
    Expired,
    DeletedThenARestart,
    // Deleted while the install of its row still runs, which defers the update.
    DeletedDuringAnInstallThenARestart,
    InForceThenARestart
};

struct Told {
    const char* name;
    Story story;
    bool dropped;
};

class Commands : public SwitchTables, public testing::WithParamInterface<Told> {
protected:
    void BeforeStart() override {
        if (GetParam().story != Story::Expired || !fwk::cFile::Exists(kFakeTime)) {
            return;
        }
        // The relay manager on a wall clock of its own, true until the test moves it;
        // its monotonic clock, which its timers run by, stays true.
        std::ofstream(m_box.F("faketime")) << "+0\n";
        m_box.launchers["switchyard"] =
            std::string("/usr/bin/env LD_PRELOAD=") + kFakeTime +
            " FAKETIME_TIMESTAMP_FILE=" + m_box.F("faketime") +
            " FAKETIME_NO_CACHE=1 DONT_FAKE_MONOTONIC=1"
            // A sanitized build checks that its runtime is loaded first.
            " ASAN_OPTIONS=verify_asan_link_order=0";
    }
    // The local date a day from now as DD.MM.YYYY.
    static std::string Tomorrow() {
        const std::time_t at = std::time(nullptr) + 86400;
        std::tm local{};
        ::localtime_r(&at, &local);
        char text[16];
        std::strftime(text, sizeof text, "%d.%m.%Y", &local);
        return text;
    }
};

TEST_P(Commands, AreDroppedOnlyForATableDeletedOrEnded) {
    const Story story = GetParam().story;
    if (story == Story::Expired && !fwk::cFile::Exists(kFakeTime)) {
        GTEST_SKIP() << kFakeTime << " is not installed (Debian package libfaketime)";
    }
    // The table's row as the box writes it; the one installed where there is one.
    std::string row = BoxRow(m_box, m_box.Sap("switchyard"), "relay_w1", 1, "t");
    const bool duringAnInstall = story == Story::DeletedDuringAnInstallThenARestart;
    if (duringAnInstall) {
        std::ofstream(m_box.F("slow")) << "";
    }
    if (story != Story::NeverHeld) {
        ASSERT_EQ(
            Post("t", Table("t", "relay_w1", "0", "3", story == Story::Expired ? Tomorrow() : "")),
            201);
    }
    if (story != Story::NeverHeld && story != Story::JustPosted) {
        std::string crontab;
        ASSERT_TRUE(WaitForCrontab([&](const std::string& text) {
            crontab = text;
            return HasRow(text, "t");
        })) << crontab;
        row = Rows(crontab).at(0);
    }
    if (story == Story::Deleted || story == Story::DeletedThenARestart || duringAnInstall) {
        ASSERT_EQ(Delete("t"), 204);
    }
    if (story == Story::Expired) {
        // Two days on, the last day is over: the update after the step of the clock
        // takes the row out.
        std::ofstream(m_box.F("faketime")) << "+172800\n";
        ASSERT_TRUE(WaitForCrontab([](const std::string& text) { return !HasRow(text, "t"); }));
    }
    if (story == Story::DeletedThenARestart || story == Story::InForceThenARestart ||
        duringAnInstall) {
        RestartRelayManager();
        ::unlink(m_box.F("slow").c_str());
    }

    const bool dropped = GetParam().dropped;
    EXPECT_EQ(Switchctl("relay_s1", "t"), dropped ? 1 : 0);
    EXPECT_EQ(m_box.Text("board/relay_s1") == "1\n", !dropped);
    EXPECT_EQ(RunAsCron(row), 0) << row;
    EXPECT_EQ(m_box.Text("board/relay_w1") == "1\n", !dropped);
    const std::string told = "switchctl: relay_w1: on, priority 1, ignored by the relay manager "
                             "(switch table t is no longer in force)\n";
    EXPECT_EQ(m_box.Text("cron/crond.log"), dropped ? told : "");
}

INSTANTIATE_TEST_SUITE_P(
    ForATable, Commands,
    testing::Values(Told{"NeverHeld", Story::NeverHeld, false},
                    Told{"InForce", Story::InForce, false},
                    Told{"JustPosted", Story::JustPosted, false},
                    Told{"Deleted", Story::Deleted, true}, Told{"Expired", Story::Expired, true},
                    Told{"DeletedThenARestart", Story::DeletedThenARestart, true},
                    Told{"DeletedDuringAnInstallThenARestart",
                         Story::DeletedDuringAnInstallThenARestart, true},
                    Told{"InForceThenARestart", Story::InForceThenARestart, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What a row writes to its error log while a check reads it, through the log it opened
// before (a row opens it when it starts), is reported by the next check; the audit
// trail and the console quote it escaped once.
class ErrorLogRead : public SwitchTables {
protected:
    void BeforeStart() override { m_box.keepErrors = true; }
};

TEST_F(ErrorLogRead, WhatARowWritesDuringACheckIsReportedNextEscapedOnce) {
    const int row =
        ::open(m_box.F("cron/crond.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(row, 0);
    ASSERT_EQ(::write(row, "switchctl: first\n", 17), 17);
    // Each table's update checks the log.
    ASSERT_EQ(Post("night", Table("night", "relay_s1", "0", "3")), 201);
    EXPECT_TRUE(Audited("Something in crond logfile found: switchctl: first\\x0a"));
    ASSERT_EQ(::write(row, "switchctl: second\n", 18), 18);
    ::close(row);
    ASSERT_EQ(Post("morning", Table("morning", "relay_w1", "0", "6")), 201);
    EXPECT_TRUE(Audited("Something in crond logfile found: switchctl: second\\x0a"));
    EXPECT_EQ(Records("\\\\x0a"), 0) << "escaped once in the audit trail";
    const std::string console = m_box.Errors();
    EXPECT_NE(console.find("SWITCHTABLE 038 1 Crond Logfile: switchctl: first\\x0a ("),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("\\\\x0a"), std::string::npos) << "escaped once on the console";
}

// The crontab of a box reset while it held a table (the README's reset): a line of the
// user's and the old box's block, whose row switches relay_s2 on at every minute.
class AnOldBlock : public SwitchTables {
protected:
    void BeforeStart() override {
        std::ofstream(m_box.F("installed")) << kOwnLine << "\n"
                                            << Mark(m_box) << "\n"
                                            << OldRow() << "\n"
                                            << kEndLine << "\n";
    }
    std::string OldRow() {
        return BoxRow(m_box, m_box.Sap("switchyard"), "relay_s2", 2, "every-minute");
    }
    static constexpr const char* kOwnLine = "5 4 * * * backup-tool";
};

// Its table is none the fresh box deleted: a row that runs before the box takes the
// block out switches.
TEST_F(AnOldBlock, SwitchesOnAFreshBoxUntilThatTakesItOut) {
    EXPECT_EQ(RunAsCron(OldRow()), 0);
    EXPECT_EQ(m_box.Text("board/relay_s2"), "1\n");
    EXPECT_EQ(m_box.Text("cron/crond.log"), "");
    std::string crontab;
    EXPECT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return text == std::string(kOwnLine) + "\n";
    })) << crontab;
}

// Guessing at a table user's password: a failure is audited with the user's name and
// the HAN user and address that guessed, the password never; the first few of a minute
// as they come, the rest in one record at its end. The fifth locks the guessing HAN user
// out of switch-table logins for a while, which is audited once, while its other
// requests go on.
TEST_F(SwitchTables, FailedLoginsAreAuditedAndGuessingLocksTheRequesterOut) {
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Post("night", Table("night", "relay_s1", "0", "3"),
                       "?user=otto&password=Not-The-Password-" + std::to_string(i)),
                  501);
    }
    EXPECT_EQ(Post("night", Table("night", "relay_s1", "0", "3")), 501)
        << "the right password too, for a while";
    std::string body;
    EXPECT_EQ(m_box.Curl(m_box.Listen(), "admin", "/pux/kmb/cls/relays?method=relay-status-all",
                         peertest::HanBox::Suite(), body),
              200);
    EXPECT_TRUE(Audited("swtProfile logins of HAN user admin refused after 5 failed logins "
                        "within 60 s"));
    EXPECT_EQ(Records("user athorization failed:user or password not accepted, user: \"otto\" "
                      "(admin from 127.0.0.1)"),
              static_cast<long long>(logClient::cAuditBound::kPassed));
    EXPECT_EQ(Records("swtProfile logins of HAN user admin refused"), 1);
    EXPECT_EQ(Records("Not-The-Password"), 0);
}

// The crontab file and the rows' log in a folder others may write: the relay manager
// does not start, and says why.
TEST(SwitchTablePlaces, AFolderOthersMayWriteStopsTheBox) {
    peertest::HanBox box;
    ASSERT_EQ(::mkdir(box.F("open").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(box.F("open").c_str(), 0777), 0);
    ASSERT_TRUE(box.Configure(
        BOX_CONF, {{"switchyard", " -switchtable.crondlog " + box.F("open/crond.log")}}));
    fwktest::ChildProcess scm(fwktest::BinDir() + "/scm", {"-config", box.F("box.conf"), "-scm.sap",
                                                           box.ScmSap(), "-trace.levels", "1"});
    EXPECT_TRUE(scm.WaitForOutput("scm: run level 20 not reached: switchyard failed run level 20: "
                                  "the folder " +
                                      box.F("open") + " of " + box.F("open/crond.log") +
                                      " may be written by others",
                                  1, 60000))
        << scm.Output();
}

} // namespace
