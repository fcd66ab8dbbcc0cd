// The host operations of the processor host stand-in against the real access
// stand-in and the relay stub peer, with the host service in this process.
#include "HostOperations.h"

#include "accessio/RoleValidateRequest.h"
#include "accessio/UserValidateRequest.h"
#include "switchio/ccRelaisSwitchCommand.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// A request that comes before the host has reached the access service (the host has
// just started its client) waits for it; one that cannot reach it is told so.
TEST_F(HostOperations, UsersAndRolesAreAnsweredByTheAccessService) {
    std::string error;
    const auto validateRole = [&] {
        auto* request = new accessIO::ccRoleValidateRequest();
        request->SetRole(accessIO::Role("EMT", true));
        return m_host->SendPuxRoleValidateRequest(fwk::s_uuid(), request, error);
    };
    EXPECT_TRUE(validateRole()) << error;
    EXPECT_EQ("", error);

    auto* nameless = new accessIO::ccUserValidateRequest();
    nameless->SetUser(accessIO::User("a b"));
    EXPECT_FALSE(m_host->SendPuxUserValidateRequest(fwk::s_uuid(), nameless, error));
    EXPECT_EQ("invalid user name", error);
    EXPECT_FALSE(m_host->SendPuxUserDeleteRequest(fwk::s_uuid(), nullptr, error));
    EXPECT_EQ("no request", error);

    ASSERT_EQ(m_keyward->Stop(SIGKILL, 5000), -SIGKILL);
    EXPECT_FALSE(validateRole());
    EXPECT_EQ("access service not reachable", error);
}

TEST_F(HostOperations, RelayCommandsReachTheRelayManager) {
    // Commands sent before the relay client is up are dropped; keep sending until one
    // arrives.
    EXPECT_TRUE(Run([&] {
        m_host->SwitchRelais(fwk::s_uuid::Create(), new switchIO::ccRelaisSwitchCommand());
        return m_relays->Output().find("OnRelaisSwitchRequest") != std::string::npos;
    })) << m_relays->Output();
}

TEST_F(HostOperations, StoredRelayConfigurationReachesTheRelayManagerWhenItConnects) {
    // The factory data set's relay configuration, handed over once the relay client is up.
    EXPECT_TRUE(Run([&] {
        return m_relays->Output().find("OnRelaisConfigChanged") != std::string::npos;
    })) << m_relays->Output();
}

// A user profile's password is kept as delivered: only the hex digest of an algorithm
// the box knows passes the host, never a password in clear under some label.
TEST_F(HostOperations, UserProfilePasswordsAreDigestsOfKnownAlgorithms) {
    const struct {
        const char* algo;
        std::string password;
        bool taken;
    } cases[] = {{"sha256", std::string(64, 'a'), true},
                 {"SHA512", std::string(128, '0'), true},
                 {"sha384", std::string(96, 'F'), true},
                 {"plain", "Geheim-1", false},
                 {"sha256", "ab12", false},
                 {"sha256", std::string(64, 'g'), false},
                 {"md5", std::string(32, 'a'), false}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(m_host->ValidateUser("op", "CONSUMER", c.password, c.algo, fwk::cData(), error),
                  c.taken)
            << c.algo << " " << c.password;
        EXPECT_EQ(error, c.taken ? "" : "unknown password hash algorithm");
    }
}

} // namespace
