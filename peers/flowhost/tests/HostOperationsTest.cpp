// The host operations of the processor host stand-in against the real access
// stand-in and the relay stub peer, with the host service in this process.
#include "cFlowhostService.h"

#include "accessio/RoleValidateRequest.h"
#include "accessio/UserValidateRequest.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "switchio/ccRelaisSwitchCommand.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class HostOperations : public ::testing::Test {
protected:
    void SetUp() override {
        auto& properties = fwk::fwkProperties();
        properties.SetStringForKey("sysk.root", m_root.Path());
        properties.SetStringForKey("bus.reconnect-ms", "50");
        properties.SetStringForKey("scm.sap", Sap(fwktest::FreePort()));
        properties.SetStringForKey("crypt.sap", Sap(fwktest::FreePort()));
        properties.SetStringForKey("keyward.sap", Sap(m_keywardPort));
        properties.SetStringForKey("switchyard.sap", Sap(m_relayPort));
        m_keyward = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/keyward",
            std::vector<std::string>{"-keyward.sap", Sap(m_keywardPort), "-keyward.db",
                                     m_root.File("access.sqldb"), "-keyward.hash-iterations",
                                     "1000", "-sysk.root", m_root.Path(), "-scm.sap",
                                     properties.GetStringForKey("scm.sap", "")});
        m_relays = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/switchio_stub_peer",
            std::vector<std::string>{"-switchyard.sap", Sap(m_relayPort)});
        ASSERT_TRUE(fwktest::WaitForPort(m_keywardPort, 10000));
        ASSERT_TRUE(fwktest::WaitForPort(m_relayPort, 10000));
        m_host = std::make_unique<flowhost::cFlowhostService>();
        ASSERT_TRUE(m_host->Init("kmbprocessor", 0));
    }
    void TearDown() override {
        m_host->DeInit();
        m_host.reset();
        for (const char* key :
             {"bus.reconnect-ms", "scm.sap", "crypt.sap", "keyward.sap", "switchyard.sap"}) {
            fwk::fwkProperties().RemoveKey(key);
        }
    }
    static std::string Sap(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }
    bool Run(const std::function<bool()>& done) {
        return fwktest::RunUntil({m_host.get()}, done, 10000);
    }

    fwktest::TempDir m_root;
    unsigned short m_keywardPort = fwktest::FreePort();
    unsigned short m_relayPort = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_keyward;
    std::unique_ptr<fwktest::ChildProcess> m_relays;
    std::unique_ptr<flowhost::cFlowhostService> m_host;
};

TEST_F(HostOperations, UsersAndRolesAreAnsweredByTheAccessService) {
    std::string error;
    // Ask until the access client is up; every request passes to the host.
    ASSERT_TRUE(Run([&] {
        auto* request = new accessIO::ccRoleValidateRequest();
        request->SetRole(accessIO::Role("EMT", true));
        return m_host->SendPuxRoleValidateRequest(fwk::s_uuid(), request, error) ||
               error != "access service not reachable";
    }));
    EXPECT_EQ("", error);

    auto* nameless = new accessIO::ccUserValidateRequest();
    nameless->SetUser(accessIO::User("a b"));
    EXPECT_FALSE(m_host->SendPuxUserValidateRequest(fwk::s_uuid(), nameless, error));
    EXPECT_EQ("invalid user name", error);
    EXPECT_FALSE(m_host->SendPuxUserDeleteRequest(fwk::s_uuid(), nullptr, error));
    EXPECT_EQ("no request", error);
}

TEST_F(HostOperations, RelayCommandsReachTheRelayManager) {
    // Commands sent before the relay client is up are dropped; keep sending until one
    // arrives.
    EXPECT_TRUE(Run([&] {
        m_host->SwitchRelais(fwk::s_uuid::Create(), new switchIO::ccRelaisSwitchCommand());
        return m_relays->Output().find("OnRelaisSwitchRequest") != std::string::npos;
    })) << m_relays->Output();
}

} // namespace
