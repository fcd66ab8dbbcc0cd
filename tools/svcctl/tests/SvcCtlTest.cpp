// svcctl against the service control manager stand-in on a free port, running one
// test service: what its commands print. Against a scripted manager: what it sends
// reaches the console escaped. Its refusals and exit codes against the whole box are
// the tools' table (tools/common/tests).
#include "fwk/ccScmProcessInfo.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_snoop.h"
#include "fwktest/Process.h"
#include "fwktest/ScriptedService.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// svcctl with the manager's access point among its words.
std::unique_ptr<fwktest::ChildProcess> StartSvcCtl(std::vector<std::string> args,
                                                   const std::string& sap) {
    args.insert(args.end(),
                {"-scm.sap", sap, "-trace.levels", "none", "-bus.reconnect-ms", "100"});
    return std::make_unique<fwktest::ChildProcess>(fwktest::BinDir() + "/svcctl", args);
}

std::string Connected(const std::string& sap) {
    return "scm connected, sap=" + sap + "\n";
}

class SvcCtl : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(m_dir.File("box.conf"))
            << "runlevels 3\n"
               "process alpha ${bin}/scm_test_service -name alpha -scm.sap ${scm.sap}\n";
        m_scm = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/scm",
            std::vector<std::string>{"-config", m_dir.File("box.conf"), "-scm.sap", Sap(),
                                     "-bus.reconnect-ms", "50", "-trace.levels", "none"});
    }

    std::string Sap() const { return "127.0.0.1:" + std::to_string(m_port); }
    bool WaitForScm(const std::string& text, int count = 1) {
        return m_scm->WaitForOutput(text, count, 15000);
    }

    std::unique_ptr<fwktest::ChildProcess> Start(const std::vector<std::string>& args,
                                                 const std::string& sap = "") {
        return StartSvcCtl(args, sap.empty() ? Sap() : sap);
    }
    std::string Connected() const { return ::Connected(Sap()); }

    fwktest::TempDir m_dir;
    unsigned short m_port = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_scm;
};

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    // What follows the connected line.
    const char* output;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

class SvcCtlCommand : public SvcCtl, public testing::WithParamInterface<CommandCase> {};

TEST_P(SvcCtlCommand, PrintsTheAnswer) {
    const CommandCase& c = GetParam();
    ASSERT_TRUE(WaitForScm("scm: run level 3 reached")) << m_scm->Output();
    auto svcctl = Start(c.args);
    EXPECT_EQ(svcctl->Wait(15000), 0);
    EXPECT_EQ(svcctl->Output(), Connected() + c.output);
}

const CommandCase kCommands[] = {
    {"systeminfo", {"systeminfo"}, "OK \nalpha.active true\n"},
    {"systeminfo_kind", {"systeminfo", "selftest-startup"}, "OK \nalpha.selftest ok\n"},
    {"systeminfo_two_kinds_ask_for_full",
     {"systeminfo", "selftest-startup", "process"},
     "OK \nalpha.active true\n"},
    // A kind the services do not know would go unanswered.
    {"systeminfo_other_word_asks_for_full", {"systeminfo", "everything"}, "OK \nalpha.active true\n"},
};

INSTANTIATE_TEST_SUITE_P(Commands, SvcCtlCommand, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<CommandCase>& info) {
                             return info.param.name;
                         });

// The pid to snoop comes from svcctl's own list.
TEST_F(SvcCtl, ListsTheProcessesAndSnoopsOne) {
    ASSERT_TRUE(WaitForScm("scm: run level 3 reached")) << m_scm->Output();
    auto list = Start({"list"});
    ASSERT_EQ(list->Wait(15000), 0);
    const std::string listed = list->Output();
    const std::string head = Connected() + "   PID executable SAP\n";
    ASSERT_EQ(listed.rfind(head, 0), 0u) << listed;
    // One line "%6d alpha " (the test service has no access point of its own).
    const std::string line = listed.substr(head.size());
    std::string pid;
    std::string name;
    std::istringstream(line) >> pid >> name;
    EXPECT_EQ(name, "alpha");
    EXPECT_EQ(line, std::string(pid.size() < 6 ? 6 - pid.size() : 0, ' ') + pid + " alpha \n");

    auto snoop = Start({"snoop", pid});
    ASSERT_TRUE(snoop->WaitForOutput("snoop started\n", 1, 15000)) << snoop->Output();
    ASSERT_EQ(Start({"systeminfo", "process"})->Wait(15000), 0);
    ASSERT_TRUE(snoop->WaitForOutput(" alpha out SCM::SYSINFO-RES ", 1, 15000)) << snoop->Output();
    EXPECT_EQ(snoop->Stop(SIGINT, 10000), 0);
    const std::string snooped = snoop->Output();
    EXPECT_EQ(
        snooped.rfind(Connected() + "snoop started\n" + pid + " alpha in SCM::SYSINFO-REQ ", 0), 0u)
        << snooped;
}

// The reboot ends the tool once the box is down: the manager closes its connection.
TEST_F(SvcCtl, RebootEndsOnceTheBoxIsDown) {
    ASSERT_TRUE(WaitForScm("scm: run level 3 reached")) << m_scm->Output();
    auto svcctl = Start({"reboot"});
    EXPECT_EQ(svcctl->Wait(30000), 0);
    EXPECT_EQ(svcctl->Output(), Connected() + "scm connection closed\n");
    EXPECT_NE(m_scm->Output().find("alpha ended"), std::string::npos) << m_scm->Output();
    EXPECT_TRUE(WaitForScm("scm: run level 3 reached", 2)) << m_scm->Output();
}

TEST_F(SvcCtl, EndsWhenTheManagerCloses) {
    ASSERT_TRUE(WaitForScm("scm: run level 3 reached")) << m_scm->Output();
    auto svcctl = Start({"reboot", "3600"});
    ASSERT_TRUE(svcctl->WaitForOutput(Connected(), 1, 15000)) << svcctl->Output();
    EXPECT_EQ(m_scm->Stop(SIGTERM, 15000), 0);
    EXPECT_EQ(svcctl->Wait(15000), 0);
    EXPECT_EQ(svcctl->Output(), Connected() + "scm connection closed\n");
}

// A manager whose answers carry escape sequences, carriage returns and line feeds
// in names, texts and values: the tool's own lines stay as they are, and nothing
// of the peer's reaches the terminal raw.
struct ScriptedCase {
    const char* name;
    std::vector<std::string> args;
    const char* answer;
    const char* error;
    std::shared_ptr<fwk::ISerialize> payload;
    // What follows the connected line.
    const char* output;
    // True for a command that stays until Ctrl-C; else its exit code.
    bool stays;
    int code;
};

void PrintTo(const ScriptedCase& c, std::ostream* out) {
    *out << c.name;
}

std::shared_ptr<fwk::ISerialize> Processes() {
    auto processes = std::make_shared<fwk::s_list_ccScmProcess>();
    processes->push_back(fwk::ccScmProcessInfo(42, "al\x1b[2Jpha\r", "127.0.0.1:1\x1b]0;x\x07"));
    return processes;
}

std::shared_ptr<fwk::ISerialize> Info() {
    auto info = std::make_shared<fwk::s_map_string_string>();
    info->SetAt(std::string("alpha.act\x1bive"), std::string("true\r\nscm connection closed"));
    return info;
}

std::shared_ptr<fwk::ISerialize> Snooped() {
    return std::make_shared<fwk::s_snoop>(7, "al\x1bpha", false,
                                          "TEST::RES object=type=x\r\nmap=\r\n\rforged\x1b[2J");
}

class SvcCtlScripted : public testing::TestWithParam<ScriptedCase> {};

TEST_P(SvcCtlScripted, PrintsThePeersTextEscaped) {
    const ScriptedCase& c = GetParam();
    const unsigned short port = fwktest::FreePort();
    const std::string sap = "127.0.0.1:" + std::to_string(port);
    fwktest::ScriptedService scm(c.answer, c.error, c.payload.get());
    ASSERT_TRUE(scm.Start(port));
    auto svcctl = StartSvcCtl(c.args, sap);
    const std::string expected = Connected(sap) + c.output;
    if (c.stays) {
        ASSERT_TRUE(svcctl->WaitForOutput(expected, 1, 15000)) << svcctl->Output();
        EXPECT_EQ(svcctl->Stop(SIGINT, 10000), 0);
    } else {
        EXPECT_EQ(svcctl->Wait(20000), c.code);
    }
    EXPECT_EQ(svcctl->Output(), expected);
}

const ScriptedCase kScripted[] = {
    {"list",
     {"list"},
     "SCM::LIST-PROCESSES-RES",
     "",
     Processes(),
     "   PID executable SAP\n"
     "    42 al\\x1b[2Jpha\\x0d 127.0.0.1:1\\x1b]0;x\\x07\n",
     false,
     0},
    {"systeminfo",
     {"systeminfo"},
     "SCM::READ-SYSINFO-RES",
     "no answer from \x1b[31mbeta\r",
     Info(),
     "FEHLER no answer from \\x1b[31mbeta\\x0d\n"
     "alpha.act\\x1bive true\\x0d\\x0ascm connection closed\n",
     // The manager answers the process list that follows with the same answer again:
     // the list does not come.
     false,
     3},
    {"snoop_keeps_the_messages_own_lines",
     {"snoop", "7"},
     "SCM::SNOOP-NOTIFY",
     "",
     Snooped(),
     "snoop started\n"
     "7 al\\x1bpha in TEST::RES object=type=x\r\nmap=\r\n\\x0dforged\\x1b[2J\n",
     true,
     0},
    // The refusal ends the tool; its line, escaped, goes to standard error.
    {"snoop_refused",
     {"snoop", "7"},
     "SCM::SNOOP-REJ",
     "no service\x1b[2J\rwith pid 7",
     nullptr,
     "snoop started\n",
     false,
     1},
};

INSTANTIATE_TEST_SUITE_P(Answers, SvcCtlScripted, testing::ValuesIn(kScripted),
                         [](const testing::TestParamInfo<ScriptedCase>& info) {
                             return info.param.name;
                         });

} // namespace
