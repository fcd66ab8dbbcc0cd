// The README's switch-table example with the system's cron: every command block of the
// README in order on a fresh box, the example's among them, which waits for the relay
// to switch at the next minute; the crontab of the user running it (root in CI) is as
// it was once the example has deleted its table, and is put back whatever happens.
#include "Readme.h"

#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kCrontab = "/usr/bin/crontab";

// The user's crontab, or "" when there is none.
std::string Installed(bool* had = nullptr) {
    fwktest::ChildProcess list(kCrontab, {"-l"});
    const bool listed = list.Wait(10000) == 0;
    if (had != nullptr) {
        *had = listed;
    }
    return listed ? list.Output() : "";
}

bool CronRuns() {
    fwktest::ChildProcess find("/usr/bin/pgrep", {"-x", "cron"});
    return find.Wait(10000) == 0;
}

class ReadmeCron : public testing::Test {
protected:
    void SetUp() override {
        if (::access(kCrontab, X_OK) != 0 || !CronRuns()) {
            GTEST_SKIP() << "no cron daemon runs here (scripts/start-cron.sh starts one as root)";
        }
        const std::string taken = m_clone.TakenPort();
        if (!taken.empty()) {
            GTEST_SKIP() << "port " << taken << " is taken (another box running?): the README's "
                         << "commands use the box's own ports";
        }
        m_saved = Installed(&m_had);
        m_restore = true;
    }
    void TearDown() override {
        // The box first, so that no update of its own comes after the crontab is back.
        m_clone.Stop();
        if (!m_restore) {
            return;
        }
        if (m_had) {
            std::ofstream(m_dir.File("saved")) << m_saved;
            fwktest::ChildProcess(kCrontab, {m_dir.File("saved")}).Wait(10000);
        } else {
            fwktest::ChildProcess(kCrontab, {"-r"}).Wait(10000);
        }
    }

    fwktest::TempDir m_dir;
    readme::Clone m_clone;
    bool m_had = false;
    bool m_restore = false;
    std::string m_saved;
};

TEST_F(ReadmeCron, TheSwitchTableExampleSwitchesAtTheNextMinuteAndLeavesTheCrontabAsFound) {
    std::vector<readme::Block> blocks;
    std::string error;
    ASSERT_TRUE(readme::ReadBlocks(readme::ReadmeText(), blocks, error)) << error;
    std::string started;
    ASSERT_TRUE(m_clone.Start(started)) << started;
    // The example waits up to 15 s for the rows and 70 s for the next minute.
    readme::RunAndCheck(m_clone, readme::CommandBlocks(blocks, true), 200000);
    std::string now;
    EXPECT_TRUE(fwktest::WaitUntil(
        [&] {
            now = Installed();
            return now == m_saved;
        },
        30000))
        << "the crontab after the example:\n"
        << now << "\nbefore it:\n"
        << m_saved;
}

} // namespace
