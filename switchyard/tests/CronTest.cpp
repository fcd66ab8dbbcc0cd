// The switch tables on the whole box with the system's cron: tables POSTed over HTTPS
// become rows of the crontab of the user running the box (root in CI), the rows switch
// the simulated relays when run as cron runs them and when the cron daemon runs them,
// a failing row reaches the cron log check, and the user's other crontab lines stay.
// Every case puts that crontab back as it was; they run one at a time (label "cron").
#include "peertest/AuditFile.h"
#include "peertest/HanBox.h"

#include "fwk/sCalendar.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kCrontab = "/usr/bin/crontab";
const char* const kForeign = "17 3 * * * /bin/true a line the box did not write";
const char* const kMark =
    "# switchyard: the switch tables' rows; it rewrites these lines up to its end line";
// A user of the relays' folder, who may post switch tables.
const char* const kOtto =
    "<usermanagement id=\"otto\"><user-profile><user-name>otto</user-name>"
    "<role-name>EMT</role-name><password>Otto-Geheim-1</password></user-profile></usermanagement>";
const char* const kTables = "/pux/kmb/cls/relays/swt/";
const char* const kLogin = "?user=otto&password=Otto-Geheim-1";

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

// A table of one handler with one action.
std::string Table(const std::string& id, const std::string& device, const std::string& minutes,
                  const std::string& hours) {
    return "<switchtable id=\"" + id + "\" validFrom=\"01.01.2024\"><switch-handler type=\"" +
           device +
           "\" priority=\"1\"><Action type=\"on\" duration=\"inf\" activationDelay=\"0s\">"
           "<Minutes>" +
           minutes + "</Minutes><Hours>" + hours +
           "</Hours><Days>*</Days><Months>*</Months><Weekday>*</Weekday></Action>"
           "</switch-handler></switchtable>";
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
    static bool HasRow(const std::string& crontab, const std::string& id) {
        return crontab.find(" -id " + id + " ") != std::string::npos;
    }
    // The rows of the scheduler's part of the crontab.
    static std::vector<std::string> Rows(const std::string& crontab) {
        std::vector<std::string> rows;
        std::istringstream lines(crontab);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find("/switchctl ") != std::string::npos) {
                rows.push_back(line);
            }
        }
        return rows;
    }
    // A row run as cron runs it: its command, after the five time fields, by /bin/sh in
    // the crontab's environment. Its exit code.
    int RunAsCron(const std::string& row) {
        std::istringstream fields(row);
        std::string field;
        for (int i = 0; i < 5; ++i) {
            fields >> field;
        }
        std::string command;
        std::getline(fields, command);
        fwktest::ChildProcess shell("/usr/bin/env",
                                    {"-i", "PATH=" + fwktest::BinDir(), "HOME=/root",
                                     "SHELL=/bin/sh", "/bin/sh", "-c", command.substr(1)});
        return shell.Wait(20000);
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
    EXPECT_EQ(m_box.Text("crond.log"), "") << "nothing failed";
}

TEST_F(Cron, TheUsersOwnLinesSurviveAPostAnUpdateAndADelete) {
    Post("t1", Table("t1", "relay_s2", "5", "1"));
    std::string crontab;
    ASSERT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return HasRow(text, "t1");
    })) << crontab;
    EXPECT_EQ(crontab.find(std::string(kForeign) + "\n" + kMark + "\n"), 0u) << crontab;

    Post("t1", Table("t1", "relay_s2", "6", "1"));
    ASSERT_TRUE(WaitForCrontab([&](const std::string& text) {
        crontab = text;
        return text.find("\n6 1 * * * ") != std::string::npos;
    })) << crontab;
    EXPECT_EQ(crontab.find(std::string(kForeign) + "\n" + kMark + "\n"), 0u) << crontab;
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
    EXPECT_EQ(crontab.find(std::string(kForeign) + "\n"), 0u) << crontab;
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
    const int code = RunAsCron(Rows(crontab).at(0));
    ::kill(yard, SIGCONT);
    EXPECT_NE(code, 0);
    EXPECT_NE(m_box.Text("crond.log").find("switchctl: command not carried out: "),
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
    EXPECT_EQ(m_box.Text("crond.log"), "") << "the check removes what it reported";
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

} // namespace
