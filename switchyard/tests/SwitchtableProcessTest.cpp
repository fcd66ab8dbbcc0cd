// The switch-table scheduler running crontab programs: a fake one that records what
// it is given (overlapping updates lose nothing), and the real crontab of the cron
// package, whose installed rows are read back and then put back as they were.
#include "RelayTestSupport.h"
#include "relaisinterlock.h"
#include "switchtable.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cService.h"
#include "fwk/s_swt_switchhandler.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

fwk::s_list_swt_switchhandler Table(const std::string& device, const std::string& minutes,
                                    const std::string& state = "on") {
    fwk::s_swt_action action;
    action.type = state;
    action.duration = "1h";
    action.minutes = minutes;
    action.hours = "7";
    action.days = "*";
    action.months = "*";
    action.weekday = "*";
    fwk::s_swt_switchhandler handler;
    handler.type = device;
    handler.priority = "1";
    handler.actions.push_back(action);
    fwk::s_list_swt_switchhandler handlers;
    handlers.push_back(handler);
    return handlers;
}

std::string ReadText(const std::string& path) {
    fwk::cData data;
    return fwk::cFile::ReadAll(path, data) ? data.ToByteString() : "";
}

class SwitchtableRuns : public testing::Test {
protected:
    void SetUp() override {
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.SetStringForKey("switchtable.cronfile", m_box.Dir().File("switchtable.cron"));
        properties.SetStringForKey("switchtable.crondlog", m_box.Dir().File("crond.log"));
    }
    void TearDown() override {
        if (m_table != nullptr) {
            m_table->Release();
        }
        for (const char* key :
             {"switchtable.cronfile", "switchtable.crondlog", "switchtable.crontab"}) {
            fwk::fwkProperties().RemoveKey(key);
        }
    }
    void Create(const std::string& crontab) {
        fwk::fwkProperties().SetStringForKey("switchtable.crontab", crontab);
        m_table = new switchYard::cSwitchtable(&m_service);
        m_table->SetServiceParts(&m_interlock, nullptr, &m_blacklist);
    }
    // Turns the loop until the scheduler's crontab run and any pending one are over.
    bool RunUntilInstalled(const std::function<bool()>& done) {
        return fwktest::RunUntil({&m_service}, done, 10000);
    }

    switchyardtest::BoxFolders m_box;
    fwk::cService m_service;
    switchYard::cRelaisInterlock m_interlock;
    std::vector<std::string> m_blacklist;
    switchYard::cSwitchtable* m_table = nullptr;
};

TEST_F(SwitchtableRuns, AnUpdateDuringACrontabRunFollowsItAndLosesNothing) {
    const std::string record = m_box.Dir().File("installed");
    const std::string fake = m_box.Dir().File("fake-crontab");
    std::ofstream(fake) << "#!/bin/sh\n{ echo \"== $1\"; cat \"$1\"; } >> '" << record << "'\n";
    ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
    Create(fake);
    const std::string cronfile = m_box.Dir().File("switchtable.cron");

    m_table->SetProfile("a", "", "", Table("relay_s1", "5"));
    m_table->UpdateCrontab();
    // crontab runs; a further change comes before its end.
    m_table->SetProfile("b", "", "", Table("relay_w2", "10"));
    m_table->UpdateCrontab();
    ASSERT_TRUE(RunUntilInstalled([&] { return !fwk::cFile::Exists(cronfile); }));

    const std::string rowA =
        "5 7 * * * /kvr/omvu/switchctl -command switch -name relay_s1 -priority 1 -state on "
        "-duration 1h -id a\n";
    const std::string rowB =
        "10 7 * * * /kvr/omvu/switchctl -command switch -name relay_w2 -priority 1 -state on "
        "-duration 1h -id b\n";
    const std::string end = "############## end of file ###################\n";
    EXPECT_EQ(ReadText(record), "== " + cronfile + "\nPATH=/kvr/omvu\n" + rowA + end +
                                    "== " + cronfile + "\nPATH=/kvr/omvu\n" + rowA + rowB + end);
}

// The user's crontab as it was, put back when the test ends.
class CrontabGuard {
public:
    CrontabGuard(const std::string& crontab, const std::string& folder)
        : m_crontab(crontab), m_saved(folder + "/saved") {
        fwktest::ChildProcess list(m_crontab, {"-l"});
        m_had = list.Wait(10000) == 0;
        std::ofstream(m_saved) << list.Output();
    }
    ~CrontabGuard() {
        fwktest::ChildProcess restore(m_crontab, m_had ? std::vector<std::string>{m_saved}
                                                       : std::vector<std::string>{"-r"});
        restore.Wait(10000);
    }

private:
    std::string m_crontab;
    std::string m_saved;
    bool m_had = false;
};

TEST_F(SwitchtableRuns, TheRealCrontabInstallsTheRows) {
    const std::string crontab = "/usr/bin/crontab";
    if (!fwk::cFile::Exists(crontab)) {
        GTEST_SKIP() << "no crontab here (the cron package)";
    }
    CrontabGuard guard(crontab, m_box.Dir().Path());
    Create(crontab);
    m_table->SetProfile("night-7", "", "", Table("power_w", "45", "60"));
    m_table->UpdateCrontab();
    const std::string cronfile = m_box.Dir().File("switchtable.cron");
    ASSERT_TRUE(RunUntilInstalled([&] { return !fwk::cFile::Exists(cronfile); }));

    fwktest::ChildProcess list(crontab, {"-l"});
    ASSERT_EQ(list.Wait(10000), 0);
    EXPECT_NE(list.Output().find(
                  "PATH=/kvr/omvu\n45 7 * * * /kvr/omvu/switchctl -command switch -name power_w "
                  "-priority 1 -state on -power 60 -duration 1h -id night-7\n"),
              std::string::npos)
        << list.Output();
}

} // namespace
