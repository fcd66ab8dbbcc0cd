// The HAN manager's own logic with mocks in place of its bus clients, the service
// control manager and the audit log: run levels, system information and the order of
// the shutdown. Servers listen on loopback ports; time is the test's.
#include "HomewardServiceFixture.h"

#include "fwktest/TraceCapture.h"
#include "journalio/AuditVocabulary.h"

#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Client = IHomewardClients::Client;
using testing::_;
using testing::InSequence;
using testing::NiceMock;
using testing::Return;
using testing::StartsWith;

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

INSTANTIATE_TEST_SUITE_P(Homeward, Serving, testing::ValuesIn(kServing));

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
        EXPECT_CALL(
            m_clients,
            SetRunLevel(20, false, "the processor's host has not handed the HAN profiles over"));
    }
    EXPECT_CALL(m_clients, SetRunLevel(20, true, ""));
    m_service->OnRunLevel(20, true, "");
    const unsigned short port = fwktest::FreePort();
    std::string error;
    ASSERT_TRUE(SetSession(Profile("wan", 0, Nowhere()), error));
    EXPECT_EQ(level, std::nullopt) << "a further profile may be on its way";
    if (c.pastTheWait) {
        fwk::cClock::Advance(5000);
        ASSERT_TRUE(fwktest::RunUntil(
            {m_service.get()}, [&] { return level.has_value(); }, 5000));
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

// Nothing routes the processor's requests for a peer's resource to a session yet.
TEST_F(HomewardService, TheProcessorsRemoteResourceRequestsAreAnsweredNotSupported) {
    const fwk::s_uuid tid = fwk::s_uuid::Create();
    EXPECT_CALL(m_clients, RemoteResourceResponse(tid, false, "not supported", nullptr));
    m_service->OnProcessRemoteRecource(nullptr, tid, "wan", "GET", "/pux/kmb/cls", nullptr);
}

// A body the schema refuses is the peer's failure: the schema's words quote the body,
// and stand quoted in the trace, so the peer's words cannot pass for the peer the audit
// record names after them.
TEST_F(HomewardService, ASchemasRefusalStandsQuoted) {
    EXPECT_CALL(m_clients, GetXsdFileName()).WillRepeatedly(Return("smgw-kmb-2-0.xsd"));
    EXPECT_CALL(m_clients, ValidateXsd(_, _))
        .WillOnce([](xmlDoc*, std::string& error) {
            error = "value 'x\" (admin from 127.0.0.1)' is not valid";
            return false;
        })
        .WillOnce(Return(true));
    fwktest::TraceCapture traces;
    std::string error;
    EXPECT_FALSE(m_service->ValidateXsd(nullptr, nullptr, error));
    EXPECT_TRUE(m_service->ValidateXsd(nullptr, nullptr, error));
    std::vector<std::string> texts;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        if (entry.module == "SERVICE" && entry.id == "007") {
            texts.push_back(std::to_string(entry.level) + " " + entry.text);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "1 Verify xml against xsd schema 'smgw-kmb-2-0.xsd': \"value 'x\\\" "
                         "(admin from 127.0.0.1)' is not valid\"",
                         "0 Verify xml against xsd schema 'smgw-kmb-2-0.xsd': "}));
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
    m_service->FinishExit();
    testing::Mock::VerifyAndClearExpectations(&m_clients);
    EXPECT_EQ(Led3(), "0");

    // Both maps are empty.
    for (const char* id : {"consumer", "service", "wan"}) {
        EXPECT_FALSE(Remove(id, error)) << id;
    }
}

} // namespace
