// What a HAN profile becomes in the HAN manager, with mocks in place of its bus clients
// and the audit log: a server, a client or nothing, servers tried again until they
// listen, their firewall ports, and TLS. Servers listen on loopback ports; time is the
// test's.
#include "HomewardServiceFixture.h"

#include "fwktest/TraceCapture.h"
#include "journalio/AuditVocabulary.h"

#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Client = IHomewardClients::Client;
using testing::_;
using testing::InSequence;
using testing::NiceMock;
using testing::Return;
using testing::StartsWith;

// --- HAN profiles ----------------------------------------------------------------

struct ProfileCase {
    const char* name;
    homeIO::ccHanProfile profile;
    bool result;
    // The audit record the profile writes (event, level, text beginning); none: no record.
    std::optional<std::string> event;
    std::string level;
    std::string text;
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
    *out << c.name;
}

ProfileCase DisabledCase() {
    return ProfileCase{"DisabledStartsNothing", Disabled("service", 0), true, std::nullopt, "", ""};
}

const ProfileCase kProfiles[] = {
    {"ConsumerListensEvenOnPortZero", Profile("consumer", 0), true, journalIO::kEventHanStart,
     journalIO::kLevelInfo, "Tls-Server 'consumer' on '"},
    {"ServiceListensEvenOnPortZero", Profile("service", 0), true, journalIO::kEventHanStart,
     journalIO::kLevelInfo, "Tls-Server 'service' on '"},
    {"AnyIdWithAPortListens", Profile("wan", fwktest::FreePort()), true, journalIO::kEventHanStart,
     journalIO::kLevelInfo, "Tls-Server 'wan' on '"},
    {"PortZeroWithAnAddressConnects", Profile("wan", 0, fwk::s_socket_addr("127.0.0.1", 9)), true,
     journalIO::kEventHanStart, journalIO::kLevelInfo,
     "Tls-Client 'wan' to '127.0.0.1:9' [han-cls] started"},
    {"PortZeroWithoutAnAddressIsRefused", Profile("wan", 0), false, "Profile.Modify",
     journalIO::kLevelError, "invalid HAN profile configuration: wan"},
    DisabledCase(),
};

class Profiles : public HomewardService, public testing::WithParamInterface<ProfileCase> {};

TEST_P(Profiles, BecomeAServerAClientOrNothing) {
    const ProfileCase& c = GetParam();
    if (c.event) {
        EXPECT_CALL(m_clients, Audit(c.level, *c.event, StartsWith(c.text)));
    } else {
        EXPECT_CALL(m_clients, Audit(_, _, _)).Times(0);
    }
    std::string error;
    EXPECT_EQ(SetSession(c.profile, error), c.result);
    EXPECT_EQ(error, c.result ? "" : c.text);
    testing::Mock::VerifyAndClearExpectations(&m_clients);

    // Only what was made can be removed.
    const bool made = c.result && c.profile.GetEnable();
    EXPECT_EQ(Remove(c.profile.GetId(), error), made);
    if (!made) {
        EXPECT_EQ(error, "Profile '" + c.profile.GetId() + "' not exists");
    }
}

INSTANTIATE_TEST_SUITE_P(Homeward, Profiles, testing::ValuesIn(kProfiles));

TEST_F(HomewardService, ASecondProfileOfAnIdStopsTheFirstServerThenStartsTheNew) {
    const unsigned short port = fwktest::FreePort();
    std::string error;
    ASSERT_TRUE(SetSession(Profile("wan", port), error));
    {
        InSequence order;
        EXPECT_CALL(m_clients, Audit(journalIO::kLevelInfo, journalIO::kEventHanStop,
                                     "Tls-Server 'wan' stopped"));
        EXPECT_CALL(m_clients, Audit(journalIO::kLevelInfo, journalIO::kEventHanStart,
                                     "Tls-Server 'wan' on 'IP_ADDR_ANY:" + std::to_string(port) +
                                         "' [han-cls] started"));
    }
    EXPECT_TRUE(SetSession(Profile("wan", port), error)); // the port is free again
    testing::Mock::VerifyAndClearExpectations(&m_clients);
}

// A server that cannot listen is named with its port and cause at the error level, once
// for that cause, and tried again after a pause that doubles up to half a minute until
// it listens; a profile removed meanwhile is tried no more.
TEST_F(HomewardService, AServerThatCannotListenIsTriedAgainUntilItListens) {
    fwktest::TraceCapture traces;
    // The levels of the traces of one kind: each failed try, each start.
    const auto traced = [&](const char* id) {
        std::vector<int> levels;
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            if (entry.module == "SERVICE" && entry.id == id) {
                levels.push_back(entry.level);
            }
        }
        return levels;
    };
    const auto tries = [&] { return traced("011"); };
    const unsigned short port = fwktest::FreePort();
    std::string error;
    ASSERT_TRUE(SetSession(Profile("first", port), error));
    const std::string failed = "Tls-Server 'second' on 'IP_ADDR_ANY:" + std::to_string(port) +
                               "' [han-cls] start failed: bind: Address already in use";
    EXPECT_CALL(m_clients, Audit(journalIO::kLevelError, journalIO::kEventHanStart, failed));
    EXPECT_FALSE(SetSession(Profile("second", port), error));
    EXPECT_EQ(error, failed);
    EXPECT_EQ(tries(), std::vector<int>{1});
    // Tries at 1, 3, 7, 15, 31, 61 and 91 s: the pause doubles up to 30 s.
    int expected = 1;
    for (const int pauseMs : {1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
        fwk::cClock::Advance(pauseMs - 1);
        m_service->RunOnce(10);
        EXPECT_EQ(tries().size(), static_cast<std::size_t>(expected)) << pauseMs;
        fwk::cClock::Advance(1);
        ASSERT_TRUE(fwktest::RunUntil(
            {m_service.get()},
            [&] { return tries().size() == static_cast<std::size_t>(expected + 1); }, 5000))
            << pauseMs;
        ++expected;
    }
    EXPECT_EQ(tries(), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0})) << "told once for the one cause";
    testing::Mock::VerifyAndClearExpectations(&m_clients);

    // The port comes free: the next try listens.
    EXPECT_TRUE(Remove("first", error));
    EXPECT_CALL(m_clients, Audit(journalIO::kLevelInfo, journalIO::kEventHanStart,
                                 "Tls-Server 'second' on 'IP_ADDR_ANY:" + std::to_string(port) +
                                     "' [han-cls] started"));
    const std::size_t starts = traced("012").size();
    fwk::cClock::Advance(30000);
    ASSERT_TRUE(fwktest::RunUntil(
        {m_service.get()}, [&] { return traced("012").size() > starts; }, 5000));
    testing::Mock::VerifyAndClearExpectations(&m_clients);

    // A profile that cannot listen, removed: no more tries.
    ASSERT_FALSE(SetSession(Profile("third", port), error));
    EXPECT_TRUE(Remove("third", error));
    const std::size_t before = tries().size();
    fwk::cClock::Advance(60000);
    for (int turn = 0; turn < 5; ++turn) {
        m_service->RunOnce(10);
    }
    EXPECT_EQ(tries().size(), before);
}

// --- firewall ----------------------------------------------------------------------

// How a listening server stops.
struct FirewallCase {
    const char* name;
    homeIO::ccHanProfile profile;
    std::function<void(cHomewardService&)> stop;
};

void PrintTo(const FirewallCase& c, std::ostream* out) {
    *out << c.name;
}

const unsigned short kFirewallPort = fwktest::FreePort();

const FirewallCase kFirewall[] = {
    {"Removed", Profile("wan", kFirewallPort),
     [](cHomewardService& service) {
         std::string error;
         service.RemoveSession(nullptr, fwk::s_uuid(), "wan", error);
     }},
    {"Disabled", Profile("wan", kFirewallPort),
     [](cHomewardService& service) {
         std::string error;
         SetProfile(service, Disabled("wan", kFirewallPort), error);
     }},
    {"OnPortZeroAtExit", Profile("consumer", 0),
     [](cHomewardService& service) {
         fwk::cMsg exit("SYSTEM::SIGNAL-INT");
         service.DispatchToService(exit);
     }},
    {"WithItsNetworkDown", Profile("wan", kFirewallPort),
     [](cHomewardService& service) { service.OnInterfaceDown(nullptr, "han-cls"); }},
};

class FirewallPorts : public HomewardService, public testing::WithParamInterface<FirewallCase> {};

// A HAN server listens on every address of the box: once it listens, its port (the one
// bound, for port 0) is asked open in the firewall of its network, and closed again when
// the server stops, however that comes.
TEST_P(FirewallPorts, AreOpenWhileTheServerListens) {
    const FirewallCase& c = GetParam();
    unsigned short opened = 0;
    fwk::s_uuid tid;
    EXPECT_CALL(m_clients, OpenFirewallAsync(_, "han-cls", _, "tcp"))
        .WillOnce([&](const fwk::s_uuid& asked, const std::string&, unsigned short port,
                      const std::string&) {
            tid = asked;
            opened = port;
            const int peer = fwktest::RawConnect(port); // it listens already
            if (peer >= 0) {
                ::close(peer);
            }
            return peer >= 0;
        });
    std::string error;
    ASSERT_TRUE(SetSession(c.profile, error)) << error;
    testing::Mock::VerifyAndClearExpectations(&m_clients);
    ASSERT_NE(opened, 0);
    if (c.profile.GetPort() != 0) {
        EXPECT_EQ(opened, c.profile.GetPort());
    }
    m_service->OnFirewallAnswer(nullptr, tid, "");
    EXPECT_CALL(m_clients, OpenFirewallAsync(_, _, _, _)).Times(0);
    EXPECT_CALL(m_clients, CloseFirewallAsync(_, "han-cls", opened, "tcp")).WillOnce(Return(true));
    c.stop(*m_service);
}

INSTANTIATE_TEST_SUITE_P(Homeward, FirewallPorts, testing::ValuesIn(kFirewall));

// Profiles come before the network service is connected: their ports are asked once it
// is; a refusal is audited once for its cause and asked again after a pause, while the
// service goes on; a port given up while the connection is lost is closed at the next
// one. A server that cannot listen on another's port takes nothing of its port.
TEST_F(HomewardService, FirewallPortsWaitForTheNetworkService) {
    bool linked = false;
    std::vector<fwk::s_uuid> asked;
    const auto ask = [&](const fwk::s_uuid& tid, const std::string&, unsigned short,
                         const std::string&) {
        if (linked) {
            asked.push_back(tid);
        }
        return linked;
    };
    ON_CALL(m_clients, OpenFirewallAsync).WillByDefault(ask);
    ON_CALL(m_clients, CloseFirewallAsync).WillByDefault(ask);
    const unsigned short first = fwktest::FreePort();
    const unsigned short second = fwktest::FreePort();
    std::string error;
    ASSERT_TRUE(SetSession(Profile("first", first), error));
    ASSERT_TRUE(SetSession(Profile("gone", second), error));
    ASSERT_TRUE(Remove("gone", error));
    EXPECT_TRUE(asked.empty());

    // The network service comes, and refuses twice for one cause: one record.
    linked = true;
    EXPECT_CALL(m_clients, OpenFirewallAsync(_, "han-cls", first, "tcp")).Times(3);
    EXPECT_CALL(m_clients, OpenFirewallAsync(_, _, second, _)).Times(0);
    EXPECT_CALL(m_clients, Audit(journalIO::kLevelError, journalIO::kEventHanStart,
                                 "Tls-Server 'first' firewall port " + std::to_string(first) +
                                     " not opened: no such network"));
    const auto pause = [&] {
        fwk::cClock::Advance(cFirewallPorts::kRetryMs);
        while (m_service->RunOnce(0)) {
        }
    };
    Connected(Client::Link);
    ASSERT_EQ(asked.size(), 1u);
    m_service->OnFirewallAnswer(nullptr, asked.back(), "no such network");
    pause();
    ASSERT_EQ(asked.size(), 2u);
    m_service->OnFirewallAnswer(nullptr, asked.back(), "no such network");
    pause();
    ASSERT_EQ(asked.size(), 3u);
    m_service->OnFirewallAnswer(nullptr, asked.back(), "");
    Connected(Client::Link); // nothing more to do
    testing::Mock::VerifyAndClearExpectations(&m_clients);

    // Taken by "first": the port is neither opened nor closed for "second".
    EXPECT_CALL(m_clients, OpenFirewallAsync(_, _, _, _)).Times(0);
    EXPECT_CALL(m_clients, CloseFirewallAsync(_, _, _, _)).Times(0);
    EXPECT_FALSE(SetSession(Profile("second", first), error));
    ASSERT_TRUE(Remove("second", error));
    testing::Mock::VerifyAndClearExpectations(&m_clients);
    // Given up while the network service is away: closed when it is back.
    linked = false;
    m_service->OnClose(static_cast<linkClient::cLinkClient*>(nullptr));
    ASSERT_TRUE(Remove("first", error));
    linked = true;
    EXPECT_CALL(m_clients, CloseFirewallAsync(_, "han-cls", first, "tcp"));
    Connected(Client::Link);
}

// A profile described "tcp" listens without TLS only where the device allows it.
struct PlainTcpCase {
    const char* name;
    const char* allowed; // the property "homeward.allow-plain-tcp"; null: not set
    const char* description;
    bool tls;
};

void PrintTo(const PlainTcpCase& c, std::ostream* out) {
    *out << c.name;
}

const PlainTcpCase kPlainTcp[] = {
    {"RefusedWithoutTheProperty", nullptr, "tcp", true},
    {"RefusedWhenThePropertySaysNo", "false", "tcp", true},
    {"AllowedByTheProperty", "true", "tcp", false},
    {"OtherDescriptionsKeepTls", "true", "plain", true},
};

class PlainTcp : public HomewardService, public testing::WithParamInterface<PlainTcpCase> {};

TEST_P(PlainTcp, OnlyWhereTheDeviceAllowsIt) {
    const PlainTcpCase& c = GetParam();
    if (c.allowed != nullptr) {
        fwk::fwkProperties().SetStringForKey("homeward.allow-plain-tcp", c.allowed);
    }
    m_service = std::make_unique<cHomewardService>(&m_clients); // reads the property
    fwktest::TraceCapture traces;
    const unsigned short port = fwktest::FreePort();
    std::string error;
    ASSERT_TRUE(SetSession(Profile("wan", port, fwk::s_socket_addr(), c.description), error));

    // Every connection a TLS server accepts gets a session at once.
    const int peer = fwktest::RawConnect(port);
    ASSERT_GE(peer, 0);
    const auto accepted = [&] {
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            if (entry.module == "SESSION" && entry.id == "007") {
                return true;
            }
        }
        return false;
    };
    if (c.tls) {
        EXPECT_TRUE(fwktest::RunUntil({m_service.get()}, accepted));
    } else {
        // A plain server's accept is not for sessions: the loop stays quiet.
        for (int turn = 0; turn < 20; ++turn) {
            m_service->RunOnce(10);
        }
        EXPECT_FALSE(accepted());
    }
    ::close(peer);
}

INSTANTIATE_TEST_SUITE_P(Homeward, PlainTcp, testing::ValuesIn(kPlainTcp));

} // namespace
