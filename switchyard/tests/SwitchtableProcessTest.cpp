// The switch-table scheduler running a crontab program that records what it is given:
// overlapping updates lose nothing.
#include "RelayTestSupport.h"
#include "relaisinterlock.h"
#include "switchtable.h"
#include "switchtableBlacklist.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cService.h"
#include "fwk/s_swt_switchhandler.h"
#include "fwktest/Loopback.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

// Yields a table of one handler with one action, hence a single crontab row: minutes "5" gives a
// row starting "5 7 * * *". The fixed hour, duration and priority are spelled out again in the
// rows the test expects, so both must change together.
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

// An unreadable file reads as "", so the test can poll the record before the fake crontab has
// written it.
std::string ReadText(const std::string& path) {
    fwk::cData data;
    return fwk::cFile::ReadAll(path, data) ? data.ToByteString() : "";
}

// SetUp only sets paths; a test writes its crontab script first and then calls Create. The
// scheduler holds pointers to the service, interlock and blacklist members, so TearDown releases
// it while they still exist.
class SwitchtableRuns : public testing::Test {
protected:
    void SetUp() override {
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.SetStringForKey("switchtable.cronfile", m_box.Dir().File("switchtable.cron"));
        properties.SetStringForKey("switchtable.crondlog", m_box.Dir().File("crond.log"));
    }
    void TearDown() override {
        // Stays null when a test stops at a failed assertion before Create.
        if (m_table != nullptr) {
            m_table->Release();
        }
        // The properties outlive the fixture, so keys left set would reach later tests.
        for (const char* key :
             {"switchtable.cronfile", "switchtable.crondlog", "switchtable.crontab"}) {
            fwk::fwkProperties().RemoveKey(key);
        }
    }
    void Create(const std::string& crontab) {
        fwk::fwkProperties().SetStringForKey("switchtable.crontab", crontab);
        m_blacklist.Load(m_box.Dir().File("switchtable.blacklist"));
        m_table = new switchYard::cSwitchtable(&m_service);
        m_table->SetServiceParts(&m_interlock, nullptr, &m_blacklist);
    }
    // Turns the loop until the scheduler's crontab run and any pending one are over.
    bool RunUntilInstalled(const std::function<bool()>& done) {
        // The caller's condition decides when the loop stops; nothing here checks Installing().
        return fwktest::RunUntil({&m_service}, done, 10000);
    }

    switchyardtest::BoxFolders m_box;
    fwk::cService m_service;
    switchYard::cRelaisInterlock m_interlock;
    switchYard::cSwtProfileBlacklist m_blacklist;
    switchYard::cSwitchtable* m_table = nullptr;
};

TEST_F(SwitchtableRuns, AnUpdateDuringACrontabRunFollowsItAndLosesNothing) {
    const std::string record = m_box.Dir().File("installed");
    const std::string fake = m_box.Dir().File("fake-crontab");
    // Listing prints nothing and succeeds, so there are no user lines to merge. Any other call
    // appends "== path" and the file's content, so the record keeps every install in order. The
    // temporary stream closes at the end of this statement, before the script can be run.
    std::ofstream(fake)
        << "#!/bin/sh\n[ \"$1\" = -l ] && exit 0\n{ echo \"== $1\"; cat \"$1\"; } >> '" << record
        << "'\n";
    ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
    Create(fake);
    const std::string cronfile = m_box.Dir().File("switchtable.cron");

    m_table->SetProfile("a", "", "", Table("relay_s1", "5"));
    // The test does not turn the loop between the two updates, so table b arrives before the loop
    // can handle the first run's end.
    m_table->UpdateCrontab();
    // crontab runs; a further change comes before its end.
    m_table->SetProfile("b", "", "", Table("relay_w2", "10"));
    m_table->UpdateCrontab();

    const std::string tail =
        " -trace.levels none 2>&1 >/dev/null | { /bin/dd of=" + m_box.Dir().File("crond.log") +
        " oflag=append,nofollow,nonblock conv=notrunc status=none 2>/dev/null "
        "|| /bin/cat >/dev/null; }\n";
    const std::string rowA =
        "5 7 * * * /kvr/omvu/switchctl -command switch -name relay_s1 -priority 1 -state on "
        "-duration 1h -id a" +
        tail;
    const std::string rowB =
        "10 7 * * * /kvr/omvu/switchctl -command switch -name relay_w2 -priority 1 -state on "
        "-duration 1h -id b" +
        tail;
    const std::string head = "== " + cronfile +
                             "\n# switchyard: the switch tables' rows of the box in " +
                             m_box.Dir().Path() + "; it rewrites these lines up to its end line\n";
    const std::string end = "############## end of file ###################\n";
    // Both conditions are needed: row b may show up before its run has ended, and an idle
    // scheduler alone does not prove that b was installed.
    ASSERT_TRUE(RunUntilInstalled([&] {
        return !m_table->Installing() && ReadText(record).find(rowB) != std::string::npos;
    })) << ReadText(record);
    // The second update may take the place of the first one's install: the last
    // install holds both tables.
    const std::string installed = ReadText(record);
    const std::string last = head + rowA + rowB + end;
    // The size check comes first because the unsigned subtraction would wrap on a short record.
    // Comparing only the tail accepts one install or two, but fails if the last one lacks a row.
    EXPECT_TRUE(installed.size() >= last.size() &&
                installed.compare(installed.size() - last.size(), last.size(), last) == 0)
        << installed;
}

} // namespace
