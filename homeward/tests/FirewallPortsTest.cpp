// The HAN ports in the firewall: one rule per port for all its holders, asked of the
// network service without waiting, told once per cause when it fails and asked again.
#include "cFirewallPorts.h"

#include "fwk/cService.h"
#include "fwktest/HeldClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FirewallPorts : public testing::Test {
protected:
    struct Asked {
        bool open;
        fwk::s_uuid tid;
        std::string network;
        unsigned short port;
    };
    struct Told {
        bool open;
        std::string holder;
        unsigned short port;
        std::string error;
    };

    // The last request, answered with `error`.
    bool Answer(const std::string& error = "") {
        return !asked.empty() && ports.OnAnswer(asked.back().tid, error);
    }

    fwk::cService service;
    fwktest::HeldClock clock{service, 1767225600000LL};
    bool connected = true;
    std::vector<Asked> asked;
    std::vector<Told> told;
    cFirewallPorts ports{
        &service,
        [this](bool open, const fwk::s_uuid& tid, const std::string& network, unsigned short port) {
            if (connected) {
                asked.push_back({open, tid, network, port});
            }
            return connected;
        },
        [this](bool open, const std::string& holder, unsigned short port,
               const std::string& error) {
            told.push_back({open, holder, port, error});
        }};
};

// Two servers on one port in two networks: one rule, opened for the first and closed
// only when both have stopped, in the network it was opened in.
TEST_F(FirewallPorts, APortStaysOpenUntilItsLastHolderLetsGo) {
    ports.Hold("Tls-Server 'a'", "han-cls", 5555);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].network, "han-cls");
    EXPECT_EQ(asked[0].port, 5555);
    EXPECT_FALSE(ports.IsOpen(5555));
    ASSERT_TRUE(Answer());
    EXPECT_TRUE(ports.IsOpen(5555));
    EXPECT_FALSE(ports.Asking());

    ports.Hold("Tls-Server 'b'", "wan", 5555);
    ports.Release("Tls-Server 'a'", 5555);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(ports.IsOpen(5555));
    // Only a holder lets go of its own hold.
    ports.Release("Tls-Server 'c'", 5555);
    EXPECT_EQ(asked.size(), 1u);

    ports.Release("Tls-Server 'b'", 5555);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[1].open);
    EXPECT_EQ(asked[1].network, "han-cls");
    ASSERT_TRUE(Answer());
    EXPECT_FALSE(ports.IsOpen(5555));
    EXPECT_TRUE(told.empty());
}

// A network service that does not answer holds nothing: the request is told once as
// failed when its time is over and asked again after each pause until it is answered.
TEST_F(FirewallPorts, ARequestWithoutAnAnswerIsToldOnceAndAskedAgain) {
    ports.Hold("Tls-Server 'service'", "han-cls", 5555);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(ports.Asking());
    clock.Pass(cFirewallPorts::kAnswerMs - 1);
    EXPECT_TRUE(told.empty());
    clock.Pass(1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].open);
    EXPECT_EQ(told[0].holder, "Tls-Server 'service'");
    EXPECT_EQ(told[0].port, 5555);
    EXPECT_EQ(told[0].error, "request timeout");
    EXPECT_FALSE(ports.Asking());

    clock.Pass(cFirewallPorts::kRetryMs);
    ASSERT_EQ(asked.size(), 2u);
    clock.Pass(cFirewallPorts::kAnswerMs);
    clock.Pass(cFirewallPorts::kRetryMs);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(told.size(), 1u) << "told once for its cause";
    // An answer to a request given up is no answer to the one in flight.
    EXPECT_FALSE(ports.OnAnswer(asked[0].tid, ""));
    ASSERT_TRUE(Answer());
    EXPECT_TRUE(ports.IsOpen(5555));
    clock.Pass(10 * cFirewallPorts::kRetryMs);
    EXPECT_EQ(asked.size(), 3u);
}

// A refusal is told with the service's text; a port never opened is not closed.
TEST_F(FirewallPorts, ARefusedPortIsAskedAgainAndNotClosedOnceLetGo) {
    ports.Hold("Tls-Server 'service'", "han-cls", 5555);
    ASSERT_TRUE(Answer("no such network"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].error, "no such network");
    clock.Pass(cFirewallPorts::kRetryMs);
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_TRUE(Answer("firewall state unreadable"));
    ASSERT_EQ(told.size(), 2u) << "a new cause is told";
    ports.Release("Tls-Server 'service'", 5555);
    clock.Pass(10 * cFirewallPorts::kRetryMs);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(ports.IsOpen(5555));
}

// A request that could not be sent waits for the connection; a port whose request got
// no answer may be open: let go during the pause, it is closed at once.
TEST_F(FirewallPorts, WhatCouldNotBeAskedIsAskedOnceTheNetworkServiceConnects) {
    connected = false;
    ports.Hold("Tls-Server 'service'", "han-cls", 5555);
    EXPECT_FALSE(ports.Asking());
    clock.Pass(10 * cFirewallPorts::kRetryMs);
    connected = true;
    ports.OnConnected();
    ASSERT_EQ(asked.size(), 1u);
    clock.Pass(cFirewallPorts::kAnswerMs);
    ASSERT_EQ(told.size(), 1u);
    ports.Release("Tls-Server 'service'", 5555);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[1].open);
    ASSERT_TRUE(Answer());
    EXPECT_FALSE(ports.Asking());
    clock.Pass(10 * cFirewallPorts::kRetryMs);
    EXPECT_EQ(asked.size(), 2u);
}

// A lost connection: a network service started anew has no port open, so every port
// held is asked again, and one let go meanwhile is closed.
TEST_F(FirewallPorts, AfterALostConnectionHeldPortsAreAskedAgainAndOthersClosed) {
    ports.Hold("Tls-Server 'a'", "han-cls", 5555);
    ASSERT_TRUE(Answer());
    ports.Hold("Tls-Server 'b'", "han-cls", 6666);
    ASSERT_TRUE(Answer());
    ports.Hold("Tls-Server 'c'", "han-cls", 7777); // its answer never comes
    connected = false;
    ports.OnLost();
    EXPECT_FALSE(ports.Asking());
    ports.Release("Tls-Server 'b'", 6666);
    ports.Release("Tls-Server 'c'", 7777);
    clock.Pass(cFirewallPorts::kAnswerMs);
    EXPECT_TRUE(told.empty()) << "a request lost with the connection is no failure";

    connected = true;
    asked.clear();
    ports.OnConnected();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].port, 5555);
    EXPECT_FALSE(asked[1].open);
    EXPECT_EQ(asked[1].port, 6666);
    EXPECT_FALSE(asked[2].open);
    EXPECT_EQ(asked[2].port, 7777);
}

// A holder that goes while its port's request is in flight: the port is closed once the
// answer is in.
TEST_F(FirewallPorts, AChangeWhileARequestIsInFlightFollowsItsAnswer) {
    ports.Hold("Tls-Server 'service'", "han-cls", 5555);
    ports.Release("Tls-Server 'service'", 5555);
    ports.Hold("Tls-Server 'service'", "han-cls", 5555);
    ports.Release("Tls-Server 'service'", 5555);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_TRUE(Answer());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[1].open);
    ASSERT_TRUE(Answer());
    EXPECT_FALSE(ports.IsOpen(5555));
    EXPECT_FALSE(ports.Asking());
}

} // namespace
