// linkctl against the network service stand-in on a free port with a simulated
// board in a temporary folder: a table of command lines with what they print and what
// they leave in the firewall. Against a network service in the test: what it sends
// reaches the console escaped, and a command it leaves unanswered ends the tool. Its argument
// errors and exit codes against the whole box are the tools' table (tools/common/tests).
#include "board/board.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "linkio/cLinkServer.h"
#include "mocks/MockLinkServerProtocol.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class LinkCtl : public testing::Test {
protected:
    void SetUp() override {
        fwk::fwkProperties().SetStringForKey("board.dir", m_board.Path());
        ASSERT_EQ(::mkdir(m_board.File("net").c_str(), 0755), 0);
        ASSERT_TRUE(board::WriteStateFile("net/eth0", "10.0.0.2\n"));
        m_linkward = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/linkward",
            std::vector<std::string>{"-linkward.sap", Sap(), "-board.dir", m_board.Path(),
                                     "-scm.sap", "127.0.0.1:" + std::to_string(fwktest::FreePort()),
                                     "-trace.levels", "none"});
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
    }
    void TearDown() override { fwk::fwkProperties().RemoveKey("board.dir"); }

    std::string Sap() const { return "127.0.0.1:" + std::to_string(m_port); }

    // linkctl with the options that place it: the network service's access point and
    // the board folder.
    std::unique_ptr<fwktest::ChildProcess> Start(std::vector<std::string> args,
                                                 const std::string& sap = "") {
        args.insert(args.end(),
                    {"-linkward.sap", sap.empty() ? Sap() : sap, "-board.dir", m_board.Path(),
                     "-trace.levels", "none", "-bus.reconnect-ms", "100"});
        return std::make_unique<fwktest::ChildProcess>(fwktest::BinDir() + "/linkctl", args);
    }

    fwktest::TempDir m_board;
    unsigned short m_port = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_linkward;
};

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    const char* output;
    // True for a command carried out: the tool then stays until Ctrl-C. One that
    // failed ends with exit code 1.
    bool stays;
    const char* firewall;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkCtlCommand : public LinkCtl, public testing::WithParamInterface<CommandCase> {};

TEST_P(LinkCtlCommand, PrintsAndChangesTheFirewall) {
    const CommandCase& c = GetParam();
    ASSERT_TRUE(board::WriteStateFile("firewall", "udp 53\n"));
    auto linkctl = Start(c.args);
    if (c.stays) {
        ASSERT_TRUE(linkctl->WaitForOutput(c.output, 1, 10000)) << linkctl->Output();
        EXPECT_EQ(linkctl->Stop(SIGINT, 10000), 0);
        EXPECT_EQ(linkctl->Output(), std::string(c.output) + "exit\n");
    } else {
        EXPECT_EQ(linkctl->Wait(10000), 1);
        EXPECT_EQ(linkctl->Output(), c.output);
    }
    std::string firewall;
    board::ReadStateFile("firewall", firewall);
    EXPECT_EQ(firewall, c.firewall);
}

const CommandCase kCommands[] = {
    {"iptopen",
     {"-command", "iptopen", "-name", "wan", "-port", "3508", "-protokoll", "tcp"},
     "Open firewall, logicalName: wan, port: 3508, protokoll: tcp\nlinkward connected\n",
     true,
     "tcp 3508\nudp 53\n"},
    {"iptclose",
     {"-command", "iptclose", "-name", "wan", "-port", "53", "-protokoll", "udp"},
     "linkward connected\n",
     true,
     ""},
    {"iptopen_refused_by_the_service",
     {"-command", "iptopen", "-name", "wan", "-port", "80", "-protokoll", "icmp"},
     "Open firewall, logicalName: wan, port: 80, protokoll: icmp\nlinkward connected\n",
     false,
     "udp 53\n"},
    {"starteth",
     {"-command", "starteth", "-name", "wan", "-interface", "eth0", "-mode", "DHCP"},
     "linkward connected\n",
     true,
     "udp 53\n"},
    {"restart_unknown",
     {"-command", "restart", "-name", "lan"},
     "linkward connected\n",
     false,
     "udp 53\n"},
    {"sniff", {"-command", "sniff"}, "linkward connected\n", true, "udp 53\n"},

};

INSTANTIATE_TEST_SUITE_P(Commands, LinkCtlCommand, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<CommandCase>& info) {
                             return info.param.name;
                         });

TEST_F(LinkCtl, PrintsInterfaceNoticesUntilTheServiceCloses) {
    auto linkctl = Start({"-command", "sniff"});
    ASSERT_TRUE(linkctl->WaitForOutput("linkward connected\n", 1, 10000)) << linkctl->Output();
    ASSERT_TRUE(board::WriteStateFile("net/eth1", "192.168.7.2\n"));
    ASSERT_TRUE(
        linkctl->WaitForOutput("interface up: logicalName=eth1, ip=192.168.7.2 stats=\n", 1, 10000))
        << linkctl->Output();
    ASSERT_EQ(::unlink(m_board.File("net/eth1").c_str()), 0);
    ASSERT_TRUE(linkctl->WaitForOutput("interface down: logicalName=eth1\n", 1, 10000))
        << linkctl->Output();

    EXPECT_EQ(m_linkward->Stop(SIGTERM, 10000), 0);
    EXPECT_EQ(linkctl->Wait(10000), 0);
    EXPECT_EQ(linkctl->Output(), "linkward connected\n"
                                 "interface up: logicalName=eth1, ip=192.168.7.2 stats=\n"
                                 "interface down: logicalName=eth1\n"
                                 "scm connection closed\n");
}

// A network service whose answer and notices carry escape sequences, carriage
// returns and line feeds in names, texts and values.
class cHostileLink : public fwk::cService {
public:
    cHostileLink() {
        stub.SetProtocol(&protocol);
        Init("linkward", port);
    }
    ~cHostileLink() override { DeInit(); }
    void InitMessageMap() override {
        AddEntry("_DEFAULT_", &cHostileLink::OnMsgIgnore, nullptr);
        AddEntry("SOCKET::CONNECT", &cHostileLink::OnSocketConnect, nullptr);
    }
    void OnSocketConnect(fwk::cMsg& msg) {
        stub.InitWithMessage(msg);
        connected = true;
    }

    unsigned short port = fwktest::FreePort();
    bool connected = false;
    testing::NiceMock<linkServer::MockLinkServerProtocol> protocol;
    linkServer::cLinkServer stub{this};
};

// The tool's own lines stay as they are; nothing of the peer's reaches the terminal
// raw: neither in the notices nor in a failed command's line on standard error.
TEST(LinkCtlPeer, PrintsWhatTheServiceSendsEscaped) {
    cHostileLink link;
    fwktest::TempDir board;
    const std::string options = " -linkward.sap 127.0.0.1:" + std::to_string(link.port) +
                                " -board.dir " + board.Path() + " -bus.reconnect-ms 100";
    fwktest::ChildProcess sniff(
        "/bin/sh", {"-c", "exec " + fwktest::BinDir() + "/linkctl -command sniff" + options});
    ASSERT_TRUE(fwktest::RunUntil(
        {&link}, [&] { return sniff.Output() == "linkward connected\n"; }, 10000))
        << sniff.Output();
    fwk::s_map_string_string stats;
    stats.SetAt(std::string("rx\x1b"), std::string("4\r\n2"));
    std::string error;
    ASSERT_TRUE(
        link.stub.InterfaceIsUp("et\x1bh1\r", fwk::s_socket_addr("10.0.0.2", 0), stats, error));
    ASSERT_TRUE(link.stub.InterfaceIsDown("et\x1bh1\r", error));
    const std::string expected = "linkward connected\n"
                                 "interface up: logicalName=et\\x1bh1\\x0d, ip=10.0.0.2 "
                                 "stats=rx\\x1b=4\\x0d\\x0a2\n"
                                 "rx\\x1b\t\t4\\x0d\\x0a2\n"
                                 "interface down: logicalName=et\\x1bh1\\x0d\n";
    ASSERT_TRUE(fwktest::RunUntil(
        {&link}, [&] { return sniff.Output().size() >= expected.size(); }, 10000))
        << sniff.Output();
    EXPECT_EQ(sniff.Stop(SIGINT, 10000), 0);
    EXPECT_EQ(sniff.Output(), expected + "exit\n");

    EXPECT_CALL(link.protocol, RestartInterface(testing::_, testing::_, testing::_))
        .WillOnce([&](linkServer::cLinkServer*, const fwk::s_string&, std::string& reason) {
            reason = "unknown interface lan\x1b[2J\rX";
            return false;
        });
    // Standard error through the pipe, standard output dropped.
    fwktest::ChildProcess restart("/bin/sh",
                                  {"-c", fwktest::BinDir() + "/linkctl -command restart -name lan" +
                                             options + " 2>&1 >/dev/null"});
    ASSERT_TRUE(fwktest::RunUntil(
        {&link}, [&] { return !restart.Running(); }, 10000));
    EXPECT_EQ(restart.Wait(1000), 1);
    EXPECT_EQ(restart.Output(), "linkctl: restart failed: unknown interface lan\\x1b[2J\\x0dX\n");
}

// A network service that takes the command and never answers it (its loop stands
// still once the tool has connected): the tool ends after the client's wait of 3 s
// with the code of a service that did not answer.
TEST(LinkCtlPeer, ACommandLeftUnansweredEndsWithTheCodeOfNoAnswer) {
    cHostileLink link;
    fwktest::TempDir board;
    const std::string sap = "127.0.0.1:" + std::to_string(link.port);
    fwktest::ChildProcess restart(
        "/bin/sh",
        {"-c", fwktest::BinDir() + "/linkctl -command restart -name wan -linkward.sap " + sap +
                   " -board.dir " + board.Path() + " -bus.reconnect-ms 100 2>&1 >/dev/null"});
    ASSERT_TRUE(fwktest::RunUntil(
        {&link}, [&] { return link.connected; }, 10000));
    EXPECT_EQ(restart.Wait(15000), 3);
    EXPECT_EQ(restart.Output(),
              "linkctl: restart: no answer from linkward at " + sap + " within 3 s\n");
}

} // namespace
