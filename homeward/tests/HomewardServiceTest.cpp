// The HAN manager's own logic with mocks in place of its bus clients, the service
// control manager and the audit log: run levels, system information, what a HAN
// profile becomes, and the order of the shutdown. Servers listen on loopback ports;
// time is the test's.
#include "cHomewardService.h"
#include "mocks/MockHomewardClients.h"

#include "fwk/cClock.h"
#include "fwk/cMsg.h"
#include "fwk/cPropertyList.h"
#include "fwk/s_socket_addr.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "fwktest/TraceCapture.h"
#include "homeio/ccHanProfile.h"
#include "journalio/AuditVocabulary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

using Client = IHomewardClients::Client;
using testing::_;
using testing::InSequence;
using testing::NiceMock;
using testing::Return;
using testing::StartsWith;

class HomewardService : public testing::Test {
protected:
    void SetUp() override {
        fwk::cClock::Set(1767225600000LL);
        fwk::fwkProperties().SetStringForKey("board.dir", m_dir.Path());
        fwk::fwkProperties().SetStringForKey("sysk.root", m_dir.Path());
        ON_CALL(m_clients, OpenFirewallSync).WillByDefault(Return(true));
        ON_CALL(m_clients, CloseFirewallSync).WillByDefault(Return(true));
        m_service = std::make_unique<cHomewardService>(&m_clients);
    }
    void TearDown() override {
        Exit(); // frees what the profiles made
        m_service.reset();
        fwk::fwkProperties().RemoveKey("board.dir");
        fwk::fwkProperties().RemoveKey("sysk.root");
        fwk::fwkProperties().RemoveKey("homeward.allow-plain-tcp");
        fwk::cClock::Release();
    }

    void Exit() {
        fwk::cMsg exit("SYSTEM::SIGNAL-INT");
        m_service->DispatchToService(exit);
    }
    // A client's first connection (or a later one, as the mock says).
    void Connected(Client client) {
        switch (client) {
        case Client::Crypt:
            m_service->OnConnect(static_cast<cryptClient::cCryptClient*>(nullptr));
            break;
        case Client::Log:
            m_service->OnConnect(static_cast<logClient::cLogClient*>(nullptr));
            break;
        case Client::Link:
            m_service->OnConnect(static_cast<linkClient::cLinkClient*>(nullptr));
            break;
        case Client::Kmb:
            m_service->OnKmbClientConnected(nullptr);
            break;
        }
    }
    bool SetSession(const homeIO::ccHanProfile& profile, std::string& error) {
        homeIO::ccHanProfile copy(profile);
        return m_service->SetSession(nullptr, fwk::s_uuid(), &copy, error);
    }
    bool Remove(const std::string& id, std::string& error) {
        return m_service->RemoveSession(nullptr, fwk::s_uuid(), id, error);
    }
    // The processor's host has set every profile it keeps.
    void HandedOver() { m_service->OnSessionsHandedOver(nullptr); }
    std::string Led3() {
        std::string state;
        std::ifstream(m_dir.File("led3")) >> state;
        return state;
    }

    fwktest::TempDir m_dir;
    NiceMock<MockHomewardClients> m_clients;
    std::unique_ptr<cHomewardService> m_service;
};

homeIO::ccHanProfile Profile(const std::string& id, unsigned short port,
                             const fwk::s_socket_addr& remote = fwk::s_socket_addr(),
                             const std::string& description = "") {
    homeIO::ccHanProfile profile;
    profile.SetId(id);
    profile.SetEnable(true);
    profile.SetPort(port);
    profile.SetIp4Address(remote);
    profile.SetDescription(description);
    return profile;
}

fwk::s_socket_addr Nowhere() {
    return fwk::s_socket_addr("127.0.0.1", fwktest::FreePort());
}

// --- run levels ------------------------------------------------------------------

struct RunLevelCase {
    const char* name;
    int level;
    // The client the level starts; the level is confirmed on its first connection.
    std::optional<Client> client;
};

void PrintTo(const RunLevelCase& c, std::ostream* out) {
    *out << c.name;
}

const RunLevelCase kRunLevels[] = {
    {"Crypt", 5, Client::Crypt}, {"Log", 6, Client::Log},    {"Link", 7, Client::Link},
    {"Kmb", 9, Client::Kmb},     {"Eight", 8, std::nullopt}, {"Nineteen", 19, std::nullopt},
};

class RunLevels : public HomewardService, public testing::WithParamInterface<RunLevelCase> {};

TEST_P(RunLevels, StartTheirClientAndAreConfirmedOnItsFirstConnectionOnly) {
    const RunLevelCase& c = GetParam();
    if (!c.client) {
        EXPECT_CALL(m_clients, Start(_)).Times(0);
        EXPECT_CALL(m_clients, SetRunLevel(c.level, true, ""));
        m_service->OnRunLevel(c.level, true, "");
        return;
    }
    EXPECT_CALL(m_clients, Start(*c.client));
    EXPECT_CALL(m_clients, SetRunLevel(_, _, _)).Times(0);
    m_service->OnRunLevel(c.level, true, "");
    testing::Mock::VerifyAndClearExpectations(&m_clients);

    EXPECT_CALL(m_clients, IsReConnected(*c.client)).WillOnce(Return(false)).WillOnce(Return(true));
    EXPECT_CALL(m_clients, SetRunLevel(c.level, true, "")).Times(1);
    Connected(*c.client);
    Connected(*c.client); // a reconnection confirms nothing again
}

INSTANTIATE_TEST_SUITE_P(Homeward, RunLevels, testing::ValuesIn(kRunLevels));

homeIO::ccHanProfile Disabled(const std::string& id, unsigned short port);

// The last level stands for a box whose HAN servers listen: once the processor's host
// has handed every profile over, with every server configured to listen listening or
// none configured (a box of client profiles, or of none), it is confirmed at once.
struct ServingCase {
    const char* name;
    std::vector<homeIO::ccHanProfile> profiles;
};

void PrintTo(const ServingCase& c, std::ostream* out) {
    *out << c.name;
}

const ServingCase kServing[] = {
    {"WithoutProfiles", {}},
    {"WithClientsAndDisabledServersOnly",
     {Profile("wan", 0, Nowhere()), Disabled("service", fwktest::FreePort())}},
    {"WithItsServersListening",
     {Profile("service", fwktest::FreePort()), Profile("wan", fwktest::FreePort())}},
};

class Serving : public HomewardService, public testing::WithParamInterface<ServingCase> {};

TEST_P(Serving, TheLastLevelIsConfirmedOnceTheProfilesAreHandedOver) {
    const ServingCase& c = GetParam();
    std::string error;
    for (const homeIO::ccHanProfile& profile : c.profiles) {
        ASSERT_TRUE(SetSession(profile, error)) << error;
    }
    HandedOver();
    EXPECT_CALL(m_clients, SetRunLevel(20, true, "")).Times(1);
    m_service->OnRunLevel(20, true, "");
    testing::Mock::VerifyAndClearExpectations(&m_clients);
    EXPECT_CALL(m_clients, SetRunLevel(_, _, _)).Times(0);
    fwk::cClock::Advance(5000);
    for (int turn = 0; turn < 5; ++turn) {
        m_service->RunOnce(10);
    }
}

// Profiles that come after the level was asked are what it waits for, all of them: the
// first that comes may be a client, and the server that follows is still to listen.
// A host that has not handed them over in a moment fails the level, saying so, until it
// has.
struct LateCase {
    const char* name;
    // Whether the level's wait ends before the host has handed the profiles over.
    bool pastTheWait;
};

void PrintTo(const LateCase& c, std::ostream* out) {
    *out << c.name;
}

const LateCase kLate[] = {{"WithinTheWait", false}, {"PastTheWait", true}};

class LateProfiles : public HomewardService, public testing::WithParamInterface<LateCase> {};

TEST_P(LateProfiles, AreAllWaitedFor) {
    const LateCase& c = GetParam();
    std::optional<bool> level;
    ON_CALL(m_clients, SetRunLevel(20, _, _)).WillByDefault([&](int, bool ok, const std::string&) {
        level = ok;
    });
    if (c.pastTheWait) {
        EXPECT_CALL(m_clients,
                    SetRunLevel(20, false,
                                "the processor's host has not handed the HAN profiles over"));
    }
    EXPECT_CALL(m_clients, SetRunLevel(20, true, ""));
    m_service->OnRunLevel(20, true, "");
    const unsigned short port = fwktest::FreePort();
    std::string error;
    ASSERT_TRUE(SetSession(Profile("wan", 0, Nowhere()), error));
    EXPECT_EQ(level, std::nullopt) << "a further profile may be on its way";
    if (c.pastTheWait) {
        fwk::cClock::Advance(5000);
        ASSERT_TRUE(fwktest::RunUntil({m_service.get()}, [&] { return level.has_value(); }, 5000));
        EXPECT_EQ(level, false);
    }
    ASSERT_TRUE(SetSession(Profile("service", port), error));
    EXPECT_NE(level, true);
    HandedOver();
    EXPECT_EQ(level, true);
    const int peer = fwktest::RawConnect(port);
    EXPECT_GE(peer, 0) << "confirmed while the server does not listen";
    if (peer >= 0) {
        ::close(peer);
    }
}

INSTANTIATE_TEST_SUITE_P(Homeward, LateProfiles, testing::ValuesIn(kLate));

INSTANTIATE_TEST_SUITE_P(Homeward, Serving, testing::ValuesIn(kServing));

// A server whose port another program holds: the level waits a moment for it, then
// fails naming the port and the cause, and is confirmed once the port is free and the
// server listens.
TEST_F(HomewardService, TheLastLevelWaitsForAServerThatCannotListenAndSaysWhy) {
    const unsigned short port = fwktest::FreePort();
    std::string error;
    ASSERT_TRUE(SetSession(Profile("other", port), error)); // the other program
    const std::string taken = "Tls-Server 'service' on 'IP_ADDR_ANY:" + std::to_string(port) +
                              "' [han-cls] start failed: bind: Address already in use";
    EXPECT_FALSE(SetSession(Profile("service", port), error));
    EXPECT_EQ(error, taken);
    HandedOver();
    bool failed = false;
    bool confirmed = false;
    {
        InSequence order;
        EXPECT_CALL(m_clients, SetRunLevel(20, false, taken)).WillOnce([&] { failed = true; });
        EXPECT_CALL(m_clients, SetRunLevel(20, true, "")).WillOnce([&] { confirmed = true; });
    }
    m_service->OnRunLevel(20, true, "");
    fwk::cClock::Advance(4999);
    m_service->RunOnce(10);
    EXPECT_FALSE(failed);
    fwk::cClock::Advance(1);
    ASSERT_TRUE(fwktest::RunUntil(
        {m_service.get()}, [&] { return failed; }, 5000));
    ASSERT_TRUE(Remove("other", error));
    fwk::cClock::Advance(30000); // the longest pause between tries
    EXPECT_TRUE(fwktest::RunUntil(
        {m_service.get()}, [&] { return confirmed; }, 5000));
}

// A server set once the level stands (a profile posted, or handed over after another)
// that cannot listen fails the level until it listens.
TEST_F(HomewardService, AServerThatCannotListenAfterTheLevelFailsItUntilItListens) {
    bool confirmed = false;
    ON_CALL(m_clients, SetRunLevel(20, _, _)).WillByDefault([&](int, bool ok, const std::string&) {
        confirmed = ok;
    });
    EXPECT_CALL(m_clients, SetRunLevel(20, true, "")).Times(2);
    EXPECT_CALL(m_clients,
                SetRunLevel(20, false, StartsWith("Tls-Server 'service' on 'IP_ADDR_ANY:")));
    const unsigned short port = fwktest::FreePort();
    std::string error;
    ASSERT_TRUE(SetSession(Profile("other", port), error));
    HandedOver();
    m_service->OnRunLevel(20, true, "");
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(SetSession(Profile("service", port), error));
    EXPECT_FALSE(confirmed);
    ASSERT_TRUE(Remove("other", error));
    fwk::cClock::Advance(1000);
    EXPECT_TRUE(fwktest::RunUntil(
        {m_service.get()}, [&] { return confirmed; }, 5000));
}

// --- system information ----------------------------------------------------------

struct SystemInfoCase {
    const char* name;
    const char* kind;
    std::set<Client> connected;
    bool pending;
    // The answer's entries; none: no answer at all.
    std::optional<std::map<std::string, std::string>> answer;
};

void PrintTo(const SystemInfoCase& c, std::ostream* out) {
    *out << c.name;
}

const SystemInfoCase kSystemInfo[] = {
    {"ProcessWithOnlyTheLog",
     "process",
     {Client::Log},
     false,
     std::map<std::string, std::string>{{"net", "not connected"},
                                        {"kmb", "not connected"},
                                        {"crypt", "not connected"},
                                        {"log", "connected"}}},
    {"FullWithAll",
     "full",
     {Client::Log, Client::Crypt, Client::Link, Client::Kmb},
     false,
     std::map<std::string, std::string>{
         {"net", "connected"}, {"kmb", "connected"}, {"crypt", "connected"}, {"log", "connected"}}},
    {"SystemWithTheNetwork",
     "system",
     {Client::Link},
     false,
     std::map<std::string, std::string>{{"net", "connected"},
                                        {"kmb", "not connected"},
                                        {"crypt", "not connected"},
                                        {"log", "not connected"}}},
    {"SelftestAtStartup",
     "selftest-startup",
     {},
     true,
     std::map<std::string, std::string>{{"selftest", "ok"}}},
    {"SelftestAtRuntime",
     "selftest-runtime",
     {},
     false,
     std::map<std::string, std::string>{{"selftest", "ok"}}},
    {"UnknownKind", "Process", {}, false, std::nullopt},
};

class SystemInfo : public HomewardService, public testing::WithParamInterface<SystemInfoCase> {};

TEST_P(SystemInfo, AnswersByKind) {
    const SystemInfoCase& c = GetParam();
    ON_CALL(m_clients, IsConnected(_)).WillByDefault([&](Client client) {
        return c.connected.count(client) > 0;
    });
    const fwk::s_uuid tid = fwk::s_uuid::Create();
    std::string answered;
    ON_CALL(m_clients, SetSystemInfo(tid, _, ""))
        .WillByDefault([&](const fwk::s_uuid&, const fwk::s_map_string_string& info,
                           const std::string&) { answered = info.ToString(""); });
    {
        InSequence order;
        EXPECT_CALL(m_clients, SetSystemInfoPending(tid)).Times(c.pending ? 1 : 0);
        EXPECT_CALL(m_clients, SetSystemInfo(tid, _, "")).Times(c.answer ? 1 : 0);
    }
    fwk::s_map_string_string info;
    m_service->OnSystemInfoRequest(tid, c.kind, info);
    if (c.answer) {
        fwk::s_map_string_string expected;
        expected = *c.answer;
        EXPECT_EQ(answered, expected.ToString(""));
    }
}

INSTANTIATE_TEST_SUITE_P(Homeward, SystemInfo, testing::ValuesIn(kSystemInfo));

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

homeIO::ccHanProfile Disabled(const std::string& id, unsigned short port) {
    homeIO::ccHanProfile profile = Profile(id, port);
    profile.SetEnable(false);
    return profile;
}

ProfileCase Disabled() {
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
    Disabled(),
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

bool SetProfile(cHomewardService& service, homeIO::ccHanProfile profile) {
    std::string error;
    return service.SetSession(nullptr, fwk::s_uuid(), &profile, error);
}

const unsigned short kFirewallPort = fwktest::FreePort();

const FirewallCase kFirewall[] = {
    {"Removed", Profile("wan", kFirewallPort),
     [](cHomewardService& service) {
         std::string error;
         service.RemoveSession(nullptr, fwk::s_uuid(), "wan", error);
     }},
    {"Disabled", Profile("wan", kFirewallPort),
     [](cHomewardService& service) { SetProfile(service, Disabled("wan", kFirewallPort)); }},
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
// bound, for port 0) is open in the firewall of its network, and it is closed again
// when the server stops, however that comes.
TEST_P(FirewallPorts, AreOpenWhileTheServerListens) {
    const FirewallCase& c = GetParam();
    ON_CALL(m_clients, IsConnected(Client::Link)).WillByDefault(Return(true));
    unsigned short opened = 0;
    EXPECT_CALL(m_clients, OpenFirewallSync("han-cls", _, "tcp", _))
        .WillOnce([&](const std::string&, unsigned short port, const std::string&, std::string&) {
            opened = port;
            const int peer = fwktest::RawConnect(port); // it listens already
            if (peer >= 0) {
                ::close(peer);
            }
            return peer >= 0;
        });
    ASSERT_TRUE(SetProfile(*m_service, c.profile));
    testing::Mock::VerifyAndClearExpectations(&m_clients);
    ASSERT_NE(opened, 0);
    if (c.profile.GetPort() != 0) {
        EXPECT_EQ(opened, c.profile.GetPort());
    }
    EXPECT_CALL(m_clients, OpenFirewallSync(_, _, _, _)).Times(0);
    EXPECT_CALL(m_clients, CloseFirewallSync("han-cls", opened, "tcp", _)).WillOnce(Return(true));
    c.stop(*m_service);
}

INSTANTIATE_TEST_SUITE_P(Homeward, FirewallPorts, testing::ValuesIn(kFirewall));

// Profiles come before the network service is connected: their ports are opened once it
// is, as are those it could not open before, and a port given up meanwhile is closed
// then. A server that cannot listen on another's port takes nothing of its port.
TEST_F(HomewardService, FirewallPortsWaitForTheNetworkService) {
    bool linked = false;
    ON_CALL(m_clients, IsConnected(Client::Link)).WillByDefault([&](Client) { return linked; });
    const unsigned short first = fwktest::FreePort();
    const unsigned short second = fwktest::FreePort();
    EXPECT_CALL(m_clients, OpenFirewallSync(_, _, _, _)).Times(0);
    EXPECT_CALL(m_clients, CloseFirewallSync(_, _, _, _)).Times(0);
    std::string error;
    ASSERT_TRUE(SetSession(Profile("first", first), error));
    ASSERT_TRUE(SetSession(Profile("gone", second), error));
    ASSERT_TRUE(Remove("gone", error));
    testing::Mock::VerifyAndClearExpectations(&m_clients);

    // The network service comes, and refuses the first time.
    linked = true;
    EXPECT_CALL(m_clients, OpenFirewallSync("han-cls", first, "tcp", _))
        .WillOnce([](const std::string&, unsigned short, const std::string&, std::string& why) {
            why = "no such network";
            return false;
        })
        .WillOnce(Return(true));
    EXPECT_CALL(m_clients, Audit(journalIO::kLevelError, journalIO::kEventHanStart,
                                 "Tls-Server 'first' firewall port " + std::to_string(first) +
                                     " not opened: no such network"));
    Connected(Client::Link);
    Connected(Client::Link); // again: this time it opens
    Connected(Client::Link); // nothing more to do
    testing::Mock::VerifyAndClearExpectations(&m_clients);

    // Taken by "first": the port is neither opened nor closed for "second".
    EXPECT_CALL(m_clients, OpenFirewallSync(_, _, _, _)).Times(0);
    EXPECT_CALL(m_clients, CloseFirewallSync(_, _, _, _)).Times(0);
    EXPECT_FALSE(SetSession(Profile("second", first), error));
    ASSERT_TRUE(Remove("second", error));
    // Given up while the network service is away: closed when it is back.
    linked = false;
    ASSERT_TRUE(Remove("first", error));
    testing::Mock::VerifyAndClearExpectations(&m_clients);
    linked = true;
    EXPECT_CALL(m_clients, CloseFirewallSync("han-cls", first, "tcp", _)).WillOnce(Return(true));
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

// Nothing routes the processor's requests for a peer's resource to a session yet.
TEST_F(HomewardService, TheProcessorsRemoteResourceRequestsAreAnsweredNotSupported) {
    const fwk::s_uuid tid = fwk::s_uuid::Create();
    EXPECT_CALL(m_clients, RemoteResourceResponse(tid, false, "not supported", nullptr));
    m_service->OnProcessRemoteRecource(nullptr, tid, "wan", "GET", "/pux/kmb/cls", nullptr);
}

// --- shutdown --------------------------------------------------------------------

TEST_F(HomewardService, ExitStopsServersAndSessionsThenTheClientsInOrder) {
    std::string error;
    ASSERT_TRUE(SetSession(Profile("consumer", 0), error));
    ASSERT_TRUE(SetSession(Profile("service", 0), error));
    ASSERT_TRUE(SetSession(Profile("wan", 0, Nowhere()), error));
    EXPECT_CALL(m_clients, Audit(journalIO::kLevelInfo, journalIO::kEventHanStop,
                                 "Tls-Server 'consumer' stopped"));
    EXPECT_CALL(m_clients, Audit(journalIO::kLevelInfo, journalIO::kEventHanStop,
                                 "Tls-Server 'service' stopped"));
    {
        InSequence order;
        EXPECT_CALL(m_clients, Stop(Client::Kmb));
        EXPECT_CALL(m_clients, Stop(Client::Crypt));
        EXPECT_CALL(m_clients, Stop(Client::Link));
        EXPECT_CALL(m_clients, Stop(Client::Log));
    }
    Exit();
    testing::Mock::VerifyAndClearExpectations(&m_clients);
    EXPECT_EQ(Led3(), "0");

    // Both maps are empty.
    for (const char* id : {"consumer", "service", "wan"}) {
        EXPECT_FALSE(Remove(id, error)) << id;
    }
}

} // namespace
