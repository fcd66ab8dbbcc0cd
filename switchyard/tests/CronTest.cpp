// The switch tables on the whole box with the system's cron: tables POSTed over HTTPS
// become rows of the crontab of the user running the box (root in CI), the rows switch
// the simulated relays when run as cron runs them and when the cron daemon runs them,
// a failing row reaches the cron log check, and the user's other crontab lines stay as
// they were, with their own PATH, and alone once the last table is gone.
// Every case puts that crontab back as it was; they run one at a time (label "cron").
#include "SwitchtableBox.h"

#include "peertest/AuditFile.h"
#include "peertest/HanBox.h"

#include "fwk/sCalendar.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace switchtablebox;

const char* const kCrontab = "/usr/bin/crontab";
const char* const kForeign = "17 3 * * * /bin/true a line the box did not write";

std::string Installed() {
    fwktest::ChildProcess list(kCrontab, {"-l"});
    list.Wait(10000);
    return list.Output();
}

bool Install(const std::string& path) {
    fwktest::ChildProcess install(kCrontab, {path});
    return install.Wait(10000) == 0;
}

bool CronRuns() {
    fwktest::ChildProcess find("/usr/bin/pgrep", {"-x", "cron"});
    return find.Wait(10000) == 0;
}

class Cron : public testing::Test {
protected:
    void SetUp() override {
        if (::access(kCrontab, X_OK) != 0) {
            GTEST_SKIP() << "no crontab program here (the cron package, scripts/install-deps.sh)";
        }
        fwktest::ChildProcess list(kCrontab, {"-l"});
        m_had = list.Wait(10000) == 0;
        m_saved = m_box.F("saved-crontab");
        std::ofstream(m_saved) << list.Output();
        // The box user's own line, which every update must keep.
        std::ofstream(m_box.F("foreign")) << kForeign << "\n";
        m_restore = true;
        ASSERT_TRUE(Install(m_box.F("foreign")));
        ASSERT_TRUE(m_box.Up(BOX_CONF)) << m_box.Output();
        std::string body;
        ASSERT_EQ(m_box.PostReached("/pux/kmb/cls/puxuser/otto", kOtto, body), 201) << body;
    }
    void TearDown() override {
        // The box first, so that no update of its own comes after the crontab is back.
        m_box.Stop();
        if (m_restore) {
            if (m_had) {
                Install(m_saved);
            } else {
                fwktest::ChildProcess remove(kCrontab, {"-r"});
                remove.Wait(10000);
            }
        }
    }

    int Post(const std::string& id, const std::string& table) {
        std::string body;
        const int status = m_box.Curl(m_box.Listen(), "admin", kTables + id + kLogin,
                                      peertest::HanBox::Post(table), body);
        EXPECT_EQ(status, 201) << body;
        return status;
    }
    // The scheduler's rows in the installed crontab, once `done` holds for it (it
    // waits some 10 s for further changes before it runs crontab).
    bool WaitForCrontab(const std::function<bool(const std::string&)>& done) {
        return fwktest::WaitUntil([&] { return done(Installed()); }, 30000);
    }
    bool RelayOn(const std::string& relay) {
        return fwktest::WaitUntil([&] { return m_box.Text("board/" + relay) == "1\n"; }, 5000);
    }

    peertest::HanBox m_box;
    bool m_had = false;
    bool m_restore = false;
    std::string m_saved;
};

TEST_F(Cron, EveryInstalledRowRunAsCronRunsItSwitchesItsRelay) {
    Post("night", Table("night", "relay_s1", "0", "3"));
    Post("power", Table("power", "relay_w2", "30", "4"));
    std::string crontab;
    ASSERT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return HasRow(text, "night") && HasRow(text, "power");
    })) << crontab;
    const std::vector<std::string> rows = Rows(crontab);
    ASSERT_EQ(rows.size(), 2u) << crontab;
    for (const std::string& row : rows) {
        EXPECT_EQ(RunAsCron(row), 0) << row;
    }
    EXPECT_TRUE(RelayOn("relay_s1"));
    EXPECT_TRUE(RelayOn("relay_w2"));
    EXPECT_EQ(m_box.Text("cron/crond.log"), "") << "nothing failed";
}

// The user's lines stay ahead of the block, a PATH line of theirs and the line after it
// too; once the last table is gone, they are all that is left, and a change of the
// clock brings no block back.
TEST_F(Cron, TheUsersOwnLinesSurviveAPostAnUpdateAndADelete) {
    const std::string own = std::string(kForeign) + "\nPATH=/kvr/omvu\n5 4 * * * backup-tool\n";
    std::ofstream(m_box.F("own")) << own;
    ASSERT_TRUE(Install(m_box.F("own")));
    Post("t1", Table("t1", "relay_s2", "5", "1"));
    std::string crontab;
    ASSERT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return HasRow(text, "t1");
    })) << crontab;
    EXPECT_EQ(crontab.find(own + Mark(m_box) + "\n"), 0u) << crontab;

    Post("t1", Table("t1", "relay_s2", "6", "1"));
    ASSERT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return text.find("\n6 1 * * * ") != std::string::npos;
    })) << crontab;
    EXPECT_EQ(crontab.find(own + Mark(m_box) + "\n"), 0u) << crontab;
    EXPECT_EQ(Rows(crontab).size(), 1u) << crontab;

    std::string body;
    EXPECT_EQ(m_box.Curl(m_box.Listen(), "admin", std::string(kTables) + "t1" + kLogin,
                         peertest::HanBox::Suite({"-X", "DELETE"}), body),
              204)
        << body;
    ASSERT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return !HasRow(text, "t1");
    })) << crontab;
    EXPECT_EQ(crontab, own);

    EXPECT_EQ(m_box.Curl(m_box.Listen(), "admin", "/pux/kmb/cls?method=time",
                         peertest::HanBox::Post("<time><utc>2031-02-03T04:05:06</utc><local>"
                                                "2031-02-03T05:05:06</local></time>"),
                         body),
              201)
        << body;
    // The relay manager looks at its tables some 10 s after a change of the clock.
    std::this_thread::sleep_for(std::chrono::seconds(15));
    EXPECT_EQ(Installed(), own);
}

// The relay manager stopped while a row runs: the row's switchctl gives up, says why
// on standard error, and the cron log check of the relay manager, running again,
// reports it as an audit record.
TEST_F(Cron, AFailingRowReachesTheCronLogCheck) {
    Post("fails", Table("fails", "relay_s1", "0", "2"));
    std::string crontab;
    ASSERT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return HasRow(text, "fails");
    })) << crontab;
    const int yard = fwktest::ChildPids(m_box.Scm()->Pid())["switchyard"];
    ASSERT_GT(yard, 0);
    ASSERT_EQ(::kill(yard, SIGSTOP), 0);
    RunAsCron(Rows(crontab).at(0));
    ::kill(yard, SIGCONT);
    EXPECT_NE(m_box.Text("cron/crond.log").find("switchctl: command not carried out: "),
              std::string::npos);

    // The check comes 30 s after the crontab run.
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(m_box.F("log/audit.sqldb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    const auto recorded = [&] {
        return peertest::StoredAuditRecords(db, "Something in crond logfile found") > 0;
    };
    EXPECT_TRUE(fwktest::WaitUntil(recorded, 60000));
    sqlite3_close(db);
    EXPECT_EQ(m_box.Text("cron/crond.log"), "") << "the check removes what it reported";
}

// The cron daemon itself runs a row in the next minute (up to some 75 s from now).
TEST_F(Cron, TheDaemonRunsARowOfTheNextMinute) {
    if (!CronRuns()) {
        GTEST_SKIP() << "no cron daemon runs here (scripts/start-cron.sh starts one as root)";
    }
    // The row is installed some 10 s after the POST: a minute starting sooner is too close.
    const long long now = fwk::sCalendar::FromNow().GetLocalSeconds();
    const long long at = (now / 60 + (now % 60 <= 45 ? 1 : 2)) * 60;
    const std::string minute = std::to_string(at / 60 % 60);
    const std::string hour = std::to_string(at / 3600 % 24);
    Post("soon", Table("soon", "relay_w1", minute, hour));
    EXPECT_TRUE(fwktest::WaitUntil([&] { return m_box.Text("board/relay_w1") == "1\n"; },
                                   static_cast<int>(at - now + 20) * 1000))
        << Installed();
    EXPECT_NE(Installed().find(std::string(kForeign) + "\n"), std::string::npos);
}

// The block sets no PATH: a line the user adds after it runs with cron's own, as it
// would without the box (here "date" by its name alone).
TEST_F(Cron, AUserLineAfterTheBlockRunsWithTheUsersPath) {
    if (!CronRuns()) {
        GTEST_SKIP() << "no cron daemon runs here (scripts/start-cron.sh starts one as root)";
    }
    Post("t1", Table("t1", "relay_s2", "5", "1"));
    std::string crontab;
    ASSERT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return HasRow(text, "t1");
    })) << crontab;
    EXPECT_EQ(crontab.find("PATH="), std::string::npos) << crontab;
    const std::string ran = m_box.F("ran");
    std::ofstream(m_box.F("appended")) << crontab << "* * * * * date >" << ran << " 2>&1\n";
    ASSERT_TRUE(Install(m_box.F("appended")));
    // cron runs it at the start of the next minute.
    EXPECT_TRUE(fwktest::WaitUntil([&] { return !m_box.Text("ran").empty(); }, 75000));
    const std::string output = m_box.Text("ran");
    EXPECT_EQ(output.find("not found"), std::string::npos) << output;
    EXPECT_NE(output.find(" 20"), std::string::npos) << output;
}

} // namespace
