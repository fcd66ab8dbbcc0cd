// The switch-table scheduler and the crontab it installs into: the user's own lines,
// no crontab for no tables, failed installs tried again, the crontab block merged in,
// and the cron log check.
#include "SwitchtableFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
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
    EXPECT_EQ(Installed(), own + Mark() + row + kEnd);
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    Advance(10000);
    EXPECT_EQ(Installed(), own + Mark() + row + kEnd) << "an update of the table keeps them";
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
        EXPECT_EQ(Shown(entry).find("do not read"), std::string::npos) << Shown(entry);
        EXPECT_EQ(Shown(entry).find_first_of("\n\x1b"), std::string::npos) << Shown(entry);
    }
    struct stat status {};
    EXPECT_NE(::lstat(log.c_str(), &status), 0) << "nothing stays at the log's path";
    EXPECT_NE(::lstat((log + ".taken").c_str(), &status), 0) << "nor where it was taken aside";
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

// A row opens the log when it starts and writes to it when its switchctl ends: what a
// row writes while a check is under way (here: when the check traces what it read) is
// reported by the next check, whether the row opens the log after it was taken aside
// or had it open before.
namespace late {
std::string g_log;
int g_heldOpen = -1;
std::vector<std::string> g_reported;

bool WriteDuringTheCheck(const fwk::cTraceEntry& entry) {
    if (entry.module != "SWITCHTABLE" || entry.id != "038") {
        return true;
    }
    g_reported.push_back(Switchtable::Shown(entry));
    if (g_reported.size() == 1) {
        const int fd = g_heldOpen >= 0 ? g_heldOpen
                                       : ::open(g_log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        EXPECT_EQ(::write(fd, "late\n", 5), 5);
        if (fd != g_heldOpen) {
            ::close(fd);
        }
    }
    return true;
}
} // namespace late

class LateRows : public Switchtable, public testing::WithParamInterface<bool> {};

TEST_P(LateRows, WhatARowWritesDuringACheckIsReportedByTheNext) {
    late::g_log = File("cron/crond.log");
    late::g_reported.clear();
    ASSERT_TRUE(fwk::cFile::WriteAtomic(late::g_log, "early\n", 6));
    late::g_heldOpen = GetParam() ? ::open(late::g_log.c_str(), O_WRONLY | O_APPEND) : -1;
    const fwk::AuditRecordLogFunc previous =
        fwk::fwk_RegisterTraceObserver(&late::WriteDuringTheCheck);
    m_table->CheckCrondLogfile();
    m_table->CheckCrondLogfile();
    m_table->CheckCrondLogfile();
    fwk::fwk_RegisterTraceObserver(previous);
    if (late::g_heldOpen >= 0) {
        ::close(late::g_heldOpen);
    }
    EXPECT_EQ(late::g_reported,
              (std::vector<std::string>{"Crond Logfile: early\\x0a", "Crond Logfile: late\\x0a"}));
}

INSTANTIATE_TEST_SUITE_P(Writers, LateRows, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "HeldTheLogOpen" : "OpenedItDuringTheCheck");
});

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

// Gone, or ended and not yet reaped by whoever took it over.
bool Ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name, state;
    return !(stat >> pidField >> name >> state) || state == "Z";
}

// A crontab that hangs, with a program it started: both end at the bound.
TEST_F(Switchtable, ACrontabThatDoesNotEndIsEndedAndTriedAgain) {
    fwktest::TraceCapture traces;
    std::ofstream(File("crontab"))
        << "#!/bin/sh\nsleep 60 &\necho $! > '" << File("child") << "'\nexec sleep 60\n";
    m_table->SetProfile("p", "", "", Handlers({Handler("relay_s1", "1", {Action{}})}));
    fwk::cClock::Advance(10000);
    while (m_service.RunOnce(0)) {
    }
    ASSERT_TRUE(m_table->Installing());
    int child = 0;
    ASSERT_TRUE(fwktest::WaitUntil(
        [&] { return (std::ifstream(File("child")) >> child) && child > 0; }, 10000));
    fwk::cClock::Advance(30000);
    Settle();
    EXPECT_EQ(Traced(traces, "050", "crontab was ended by signal 9", 1), 1);
    EXPECT_TRUE(fwktest::WaitUntil([&] { return Ended(child); }, 5000)) << "what it started too";
    ::kill(child, SIGKILL);
}

// A crontab as installed and as merged, "{mark}" standing for this box's mark, "{other}"
// for another box's and "{earlier}" for the mark of earlier versions, which named no box.
struct Merge {
    const char* name;
    std::string installed;
    bool tables; // the box holds tables: its block holds `rows`
    std::string rows;
    std::string merged;
};

const std::string kRow = "0 6 * * * /kvr/omvu/switchctl -command switch -id a\n";

class Merges : public Switchtable, public testing::WithParamInterface<Merge> {
protected:
    std::string Marked(std::string text) const {
        for (const auto& [token, mark] :
             {std::make_pair("{mark}", Mark()), std::make_pair("{other}", MarkOf("/other/cron")),
              std::make_pair("{earlier}",
                             std::string("# switchyard: the switch tables' rows; it "
                                         "rewrites these lines up to its end line\n"))}) {
            for (std::size_t at; (at = text.find(token)) != std::string::npos;) {
                text.replace(at, std::string(token).size(), mark);
            }
        }
        return text;
    }
};

TEST_P(Merges, KeepEveryLineTheSchedulerDidNotWrite) {
    const std::string own = GetParam().tables ? cSwitchtable::Block(GetParam().rows) : "";
    const std::string merged = Marked(GetParam().merged);
    EXPECT_EQ(cSwitchtable::MergeCrontab(Marked(GetParam().installed), own), merged);
    // A second update finds its own lines again and keeps the others once.
    EXPECT_EQ(cSwitchtable::MergeCrontab(merged, own), merged);
}

INSTANTIATE_TEST_SUITE_P(
    Crontabs, Merges,
    testing::Values(
        Merge{"NoneInstalled", "", true, kRow, "{mark}" + kRow + kEnd},
        Merge{"ForeignLinesFirst", "MAILTO=x\n5 4 * * * backup\n{mark}" + kRow + kEnd, true, "",
              "MAILTO=x\n5 4 * * * backup\n{mark}" + kEnd},
        Merge{"LinesAddedAfterTheSchedulersMoveAhead",
              "1 * * * * a\n{mark}" + kRow + kEnd + "2 * * * * b", true, "",
              "1 * * * * a\n2 * * * * b\n{mark}" + kEnd},
        // Only the mark line starts the scheduler's lines: a PATH line of the user's,
        // whatever it names, and the lines after it are the user's.
        Merge{"AUsersPathLine", "PATH=/kvr/omvu\n5 4 * * * backup-tool\n", true, kRow,
              "PATH=/kvr/omvu\n5 4 * * * backup-tool\n{mark}" + kRow + kEnd},
        // An earlier scheduler's block set a PATH: it goes with the block.
        Merge{"AnEarlierBlockWithItsPath", "3 * * * * c\n{earlier}PATH=/kvr/omvu\n" + kRow + kEnd,
              true, kRow, "3 * * * * c\n{mark}" + kRow + kEnd},
        Merge{"AMarkWithoutItsEndMarksItselfAlone", "1 * * * * a\n{mark}2 * * * * b\n", true, "",
              "1 * * * * a\n2 * * * * b\n{mark}" + kEnd},
        Merge{"NoTablesNoBlock", "# mine\n{mark}" + kRow + kEnd, false, "", "# mine\n"},
        Merge{"NoTablesNoLinesNoCrontab", "{mark}" + kRow + kEnd, false, "", ""},
        // Another box of the user keeps its lines, with or without tables here.
        Merge{"AnotherBoxsBlockStays", "{other}" + kRow + kEnd, true, kRow,
              "{other}" + kRow + kEnd + "{mark}" + kRow + kEnd},
        Merge{"AnotherBoxsBlockStaysWithoutTables", "{other}" + kRow + kEnd, false, "",
              "{other}" + kRow + kEnd},
        Merge{"AnEarlierVersionsBlockIsTheBoxsOwn", "{earlier}" + kRow + kEnd, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
