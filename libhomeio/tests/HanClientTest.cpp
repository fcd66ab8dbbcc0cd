// The HAN-session client: its local check, and its requests to a HAN service that
// owns its stub as a member, in a process of its own.
#include "fwk/cPropertyList.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/ScriptedService.h"
#include "homeio/cHanClient.h"
#include "mocks/MockHanClientProtocol.h"
#include "fwk/s_string.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <time.h>

#include <memory>

namespace {

// The service is its own protocol object: the client gets only the service pointer and finds the
// interface on it. As a member, the client is built after both bases, so the mock is complete by
// then. NiceMock keeps callbacks without an expectation, such as OnClose, quiet.
class cOwner : public fwk::cService, public testing::NiceMock<homeIO::MockHanClientProtocol> {
public:
    homeIO::cHanClient client{this};
};

// The error is the text expected after the call, so an accepted word expects the starting text
// back.
struct ProtocolCase {
    const char* protocol;
    bool valid;
    const char* error;
};

// The quotes keep the empty protocol word visible in a failure message.
void PrintTo(const ProtocolCase& c, std::ostream* out) {
    *out << "'" << c.protocol << "'";
}

class HanValidate : public testing::TestWithParam<ProtocolCase> {};

TEST_P(HanValidate, AcceptsTheKnownProtocolWordsOnly) {
    cOwner owner;
    // A starting text shows whether the check writes to the error when it accepts.
    std::string error = "untouched";
    // The client is never started, so the answer comes from the local check without a connection.
    EXPECT_EQ(owner.client.ValidateSession("a", "", GetParam().protocol, true, 3508,
                                           fwk::s_socket_addr(), "", error),
              GetParam().valid);
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Words, HanValidate,
                         testing::Values(ProtocolCase{"kmb", true, "untouched"},
                                         ProtocolCase{"cosem", true, "untouched"},
                                         ProtocolCase{"proxy", true, "untouched"},
                                         ProtocolCase{"KMB", false,
                                                      "unsupported HAN protocol 'KMB'"},
                                         ProtocolCase{"", false, "unsupported HAN protocol ''"}));

TEST(HanClient, StopsTheProcessOnAServiceWithoutItsInterface) {
    // This style runs the test binary afresh for the dying statement instead of carrying on in a
    // bare fork, which matters when other threads may exist.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            fwk::cService service;
            homeIO::cHanClient client(&service);
        },
        "IHanClientProtocol not implemented");
}

TEST(HanClient, RequestThatCannotBeSentIsATimeout) {
    cOwner owner;
    std::string error;
    // Without a Start there is no connection, and the failed send is reported with the same text
    // as a late answer.
    EXPECT_FALSE(owner.client.RemoveSessionSync("a", error));
    EXPECT_EQ(error, "request timeout");
}

TEST(HanClient, AnAnswerWithAnotherObjectIsAnInvalidResponseObject) {
    const fwk::s_string notAResponse("not a response");
    // The answer has the name the client waits for but carries a string where a response belongs,
    // so only the object's type can make it fail.
    fwktest::ScriptedService service("HAN::REMOVE-SESSION-RES", "", &notAResponse);
    const unsigned short port = fwktest::FreePort();
    ASSERT_TRUE(service.Start(port));
    // The address has to be set before the owner is built: the key is removed again before Start,
    // and the client still connects.
    fwk::fwkProperties().SetStringForKey("hanclient.sap", "127.0.0.1:" + std::to_string(port));
    cOwner owner;
    fwk::fwkProperties().RemoveKey("hanclient.sap");
    owner.client.Start();
    ASSERT_TRUE(fwktest::RunUntil({&owner}, [&] { return owner.client.IsConnected(); }));
    std::string error;
    EXPECT_FALSE(owner.client.RemoveSessionSync("a", error));
    EXPECT_EQ(error, "invalid response object");
}

// Each test gets a peer process on a port of its own, so sessions kept by one test cannot reach
// another.
class HanSession : public testing::Test {
protected:
    void SetUp() override {
        const std::string sap = "127.0.0.1:" + std::to_string(m_port);
        m_peer = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/libhomeio_test_peer",
            std::vector<std::string>{"-han.sap", sap, "-trace.levels", "none"});
        // The peer starts at its own pace; a client started before the port is open could miss it.
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
        fwk::fwkProperties().SetStringForKey("hanclient.sap", sap);
    }
    void TearDown() override { fwk::fwkProperties().RemoveKey("hanclient.sap"); }

    // Builds an owner from the address property and runs it until its client reports the
    // connection. The caller owns the result, and destroying it closes the connection.
    std::unique_ptr<cOwner> Connect() {
        auto owner = std::make_unique<cOwner>();
        bool connected = false;
        // Set before Start so that the callback cannot come too early. WillOnce also keeps a later
        // call from running the lambda, whose local flag is gone once this method returns.
        EXPECT_CALL(*owner, OnConnect(&owner->client)).WillOnce([&] { connected = true; });
        owner->client.Start();
        EXPECT_TRUE(fwktest::RunUntil({owner.get()}, [&] { return connected; }));
        return owner;
    }
    bool WaitForOutput(const std::string& text) { return m_peer->WaitForOutput(text, 1, 5000); }

    unsigned short m_port = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_peer;
};

TEST_F(HanSession, RequestsReachTheStubsOwner) {
    auto owner = Connect();
    std::string error;
    // The client sends the profile unchecked: the service decides.
    ASSERT_TRUE(owner->client.SetSessionSync("a", "meter", "smtp", true, 3508,
                                             fwk::s_socket_addr("192.168.1.10", 0), "wan1", error))
        << error;
    EXPECT_EQ(error, "");
    // The peer prints from another process, so its line may arrive after the answer; the search
    // below needs it to be there.
    EXPECT_TRUE(WaitForOutput("set typeinfo=")) << m_peer->Output();
    EXPECT_NE(m_peer->Output().find(", id=a, description=meter, protocol=smtp, enable=true, "
                                    "port=3508, ip4_address=192.168.1.10, wanId=wan1"),
              std::string::npos)
        << m_peer->Output();

    // The id is empty, which the peer refuses; its error text travels back in the response.
    EXPECT_FALSE(
        owner->client.SetSessionSync("", "", "kmb", true, 1, fwk::s_socket_addr(), "", error));
    EXPECT_EQ(error, "no profile id");
    EXPECT_TRUE(owner->client.RemoveSessionSync("a", error)) << error;
    // The first removal erased the entry, so the same id is now unknown to the peer.
    EXPECT_FALSE(owner->client.RemoveSessionSync("a", error));
    EXPECT_EQ(error, "unknown session a");

    EXPECT_TRUE(owner->client.SessionsHandedOverSync(error)) << error;
    EXPECT_TRUE(WaitForOutput("handed over")) << m_peer->Output();

    // The call hands back nothing that is checked here, so the peer's output is the proof of
    // arrival.
    owner->client.SystemTimeChanged(fwk::s_string("2026-01-01T00:00:00"));
    EXPECT_TRUE(WaitForOutput("time 2026-01-01T00:00:00")) << m_peer->Output();
}

TEST_F(HanSession, OwnersStubOutlivesTheConnectionsItServes) {
    auto first = Connect();
    std::string error;
    ASSERT_TRUE(
        first->client.SetSessionSync("a", "", "kmb", true, 3508, fwk::s_socket_addr(), "", error))
        << error;
    first.reset();
    // Waiting for the peer to report the close makes sure the second connection starts after the
    // first has ended.
    ASSERT_TRUE(WaitForOutput("closed")) << m_peer->Output();

    auto second = Connect();
    // Removal succeeds only for a kept id, so this shows that session a, set over the first
    // connection, outlived it.
    EXPECT_TRUE(second->client.RemoveSessionSync("a", error)) << error;
    EXPECT_TRUE(m_peer->Running());
}

} // namespace
