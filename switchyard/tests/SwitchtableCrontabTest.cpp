// The switch-table scheduler and the crontab it installs into: the user's own lines,
// no crontab for no tables, failed installs tried again, the crontab block merged in,
// and the cron log check.
#include "SwitchtableFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

using namespace switchtabletest;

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
