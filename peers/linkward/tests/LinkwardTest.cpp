// The network client against the network service stand-in in a process of its own.
#include "board/board.h"
#include "board/firewall.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "linkio/cLinkClient.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class cOwner : public fwk::cService, public linkClient::ILinkClientProtocol {
public:
    cOwner() { client.SetProtocol(this); }
    void OnConnect(linkClient::cLinkClient*) override { connected = true; }
    void OnClose(linkClient::cLinkClient*) override { connected = false; }
    void OnError(linkClient::cLinkClient*, const std::string&) override {}
    void OnInterfaceUp(linkClient::cLinkClient*, const std::string& name,
                       const fwk::s_socket_addr& ip4, const fwk::s_map_string_string&) override {
        notices.push_back("up " + name + " " + ip4.ToString(""));
    }
    void OnInterfaceDown(linkClient::cLinkClient*, const std::string& name) override {
        notices.push_back("down " + name);
    }

    linkClient::cLinkClient client{this};
    bool connected = false;
    std::vector<std::string> notices;
};

// Gives each test a board folder, a network service process on it and a connected client.
// board.dir is set in the test process too, so board calls made here read and write the same files
// as the service.
class Linkward : public testing::Test {
protected:
    void SetUp() override {
        const std::string sap = "127.0.0.1:" + std::to_string(m_port);
        fwk::fwkProperties().SetStringForKey("board.dir", m_board.Path());
        fwk::fwkProperties().SetStringForKey("linkward.sap", sap);
        // The device has to exist before the service starts: it then belongs to the first snapshot
        // and raises no notice, which lets tests count notices from zero.
        ASSERT_EQ(::mkdir(m_board.File("net").c_str(), 0755), 0);
        ASSERT_TRUE(board::WriteStateFile("net/eth0", "10.0.0.2\n"));
        StartLinkward();
        m_owner = std::make_unique<cOwner>();
        m_owner->client.Start();
        ASSERT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return m_owner->connected; }));
    }
    // Also used for a second start on the same port. The new process is created before the
    // assignment drops the old one, so a running service must be stopped first to free the port.
    void StartLinkward() {
        m_linkward = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/linkward",
            std::vector<std::string>{"-linkward.sap", "127.0.0.1:" + std::to_string(m_port),
                                     "-board.dir", m_board.Path(), "-scm.sap",
                                     "127.0.0.1:" + std::to_string(fwktest::FreePort()),
                                     "-trace.levels", "none"});
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
    }
    void TearDown() override {
        m_owner.reset();
        fwk::fwkProperties().RemoveKey("linkward.sap");
        fwk::fwkProperties().RemoveKey("board.dir");
    }
    static std::string Firewall() {
        std::string text = "(none)";
        board::ReadStateFile("firewall", text);
        return text;
    }

    fwktest::TempDir m_board;
    unsigned short m_port = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_linkward;
    std::unique_ptr<cOwner> m_owner;
};

TEST_F(Linkward, OpensAndClosesPortsOfTheBoardsFirewall) {
    linkClient::cLinkClient& client = m_owner->client;
    std::string error;
    EXPECT_TRUE(client.OpenFirewallSync("eth0", 3508, "tcp", error)) << error;
    EXPECT_TRUE(client.OpenFirewallSync("eth0", 5353, "udp", error)) << error;
    EXPECT_TRUE(client.OpenFirewallSync("eth0", 3508, "tcp", error)) << error;
    EXPECT_EQ(Firewall(), "tcp 3508\nudp 5353\n");
    EXPECT_TRUE(client.CloseFirewallSync("eth0", 3508, "tcp", error)) << error;
    EXPECT_EQ(Firewall(), "udp 5353\n");
    // Closing a closed port leaves nothing to do.
    EXPECT_TRUE(client.CloseFirewallSync("eth0", 3508, "tcp", error)) << error;
    EXPECT_EQ(Firewall(), "udp 5353\n");
}

// A box killed outright leaves its ports open: the network service's next start closes
// them (its clients ask again for what they hold); a blocked device stays blocked.
TEST_F(Linkward, ClosesThePortsAnEarlierRunLeftOpen) {
    std::string error;
    ASSERT_TRUE(m_owner->client.OpenFirewallSync("eth0", 5555, "tcp", error)) << error;
    ASSERT_EQ(board::IPTablesBlockInputDevice("eth1"), 0);
    m_owner.reset();
    // SIGKILL leaves the service no chance to tidy up, and Stop reports the signal as a negative
    // value.
    ASSERT_EQ(m_linkward->Stop(SIGKILL, 10000), -SIGKILL);
    ASSERT_EQ(Firewall(), "tcp 5555\nblock eth1\n");
    // Returns once the port answers. The service closes old ports before its base class gets the
    // port, so the file can be checked at once.
    StartLinkward();
    EXPECT_EQ(Firewall(), "block eth1\n");
}

TEST_F(Linkward, KeepsAFirewallStateItCannotReadAsItIs) {
    ASSERT_TRUE(board::WriteStateFile("firewall", "tcp 22\nopen everything\n"));
    std::string error;
    EXPECT_FALSE(m_owner->client.OpenFirewallSync("eth0", 3508, "tcp", error));
    EXPECT_EQ(error, "firewall state unreadable at line 2");
    EXPECT_EQ(Firewall(), "tcp 22\nopen everything\n");
}

// One refused request. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores; error is the exact text expected from both opening and closing.
struct BadPortCase {
    const char* name;
    unsigned short port;
    const char* protocol;
    const char* error;
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const BadPortCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkwardBadPort : public Linkward, public testing::WithParamInterface<BadPortCase> {};

TEST_P(LinkwardBadPort, IsRefusedAndNothingIsWritten) {
    const BadPortCase& c = GetParam();
    std::string error;
    EXPECT_FALSE(m_owner->client.OpenFirewallSync("eth0", c.port, c.protocol, error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(m_owner->client.CloseFirewallSync("eth0", c.port, c.protocol, error));
    EXPECT_EQ(error, c.error);
    // The board starts without this file, so its absence shows that neither call wrote.
    EXPECT_FALSE(fwk::cFile::Exists(m_board.File("firewall")));
}

// The last case has a line break in the protocol, which would add a second line to the state file
// if it were written.
INSTANTIATE_TEST_SUITE_P(
    Ports, LinkwardBadPort,
    testing::Values(BadPortCase{"port_zero", 0, "tcp", "invalid port 0"},
                    BadPortCase{"no_protocol", 80, "", "invalid protocol ''"},
                    BadPortCase{"upper_case", 80, "TCP", "invalid protocol 'TCP'"},
                    BadPortCase{"other_protocol", 80, "icmp", "invalid protocol 'icmp'"},
                    BadPortCase{"command_in_the_word", 80, "tcp\n22 tcp; reboot",
                                "invalid protocol 'tcp\n22 tcp; reboot'"}),
    [](const testing::TestParamInfo<BadPortCase>& info) { return info.param.name; });

TEST_F(Linkward, TellsTheClientWhenABoardDeviceComesAndGoes) {
    ASSERT_TRUE(board::WriteStateFile("net/eth1", "192.168.7.2\n"));
    // The device is noticed at the service's next look, about a second later at most, so the test
    // waits for the notice.
    ASSERT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return !m_owner->notices.empty(); }));
    EXPECT_EQ(m_owner->notices[0], "up eth1 192.168.7.2");

    ASSERT_TRUE(fwk::cFile::Delete(m_board.File("net/eth1")));
    ASSERT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return m_owner->notices.size() == 2; }));
    EXPECT_EQ(m_owner->notices[1], "down eth1");
}

TEST_F(Linkward, StartsAndStopsInterfacesOfDevicesTheBoardHas) {
    linkClient::cLinkClient& client = m_owner->client;
    const fwk::s_socket_addr none;
    std::string error;
    EXPECT_TRUE(client.StartEthernetInterfaceSync(
        "wan", "eth0", "static", fwk::s_socket_addr("10.0.0.2", 0), none, none, none, none, error))
        << error;
    EXPECT_TRUE(client.RestartNetInterfaceSync(fwk::s_string("wan"), error)) << error;
    EXPECT_TRUE(client.StopEthernetInterfaceSync("wan", error)) << error;
    // The first stop forgot the name, so a second stop and a restart both fail with the same text.
    EXPECT_FALSE(client.StopEthernetInterfaceSync("wan", error));
    EXPECT_EQ(error, "unknown interface wan");
    EXPECT_FALSE(client.RestartNetInterfaceSync(fwk::s_string("wan"), error));
    EXPECT_EQ(error, "unknown interface wan");
}

} // namespace
