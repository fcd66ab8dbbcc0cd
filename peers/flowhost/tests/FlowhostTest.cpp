// The processor host stand-in with the crypto stand-in, both as processes.
#include "ClientHost.h"
#include "ResourcePeer.h"

#include "fwk/cPropertyList.h"
#include "fwk/s_list_iserialize.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "kmb/cKmbClient.h"
#include "kmb/ccKmbNode.h"
#include "kmb/kmb.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/sysk.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

using flowhosttest::ResourcePeer;

class Flowhost : public ::testing::Test {
protected:
    void SetUp() override {
        kmb::kmbInit();
        fwk::fwkProperties().SetStringForKey("sysk.root", m_root.Path());
        std::ofstream(sysk::GetSystemDir(2) + "/flowhost-rights") << "SERVICE GET /\n";
        const std::string cryptSap = "127.0.0.1:" + std::to_string(m_cryptPort);
        const std::string hostSap = "127.0.0.1:" + std::to_string(m_hostPort);
        const std::string scmSap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
        m_cryptd = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/cryptd",
            std::vector<std::string>{"-sysk.root", m_root.Path(), "-crypt.sap", cryptSap,
                                     "-scm.sap", scmSap, "-crypt.hash-iterations", "1000"});
        ASSERT_TRUE(fwktest::WaitForPort(m_cryptPort, 10000));
        fwk::fwkProperties().SetStringForKey("crypt.sap", cryptSap);
        cryptClient::cClientHost admin(cryptClient::kUserStoreClient);
        ASSERT_TRUE(admin.Connect());
        std::string error;
        ASSERT_TRUE(admin.client.SetUserSync("anna", "service", "Geheim-1", "Geheim-1",
                                             fwk::cData(), error))
            << error;
        m_flowhost = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/flowhost",
            std::vector<std::string>{"-sysk.root", m_root.Path(), "-crypt.sap", cryptSap,
                                     "-kmbprocessor.sap", hostSap, "-scm.sap", scmSap,
                                     "-switchyard.sap",
                                     "127.0.0.1:" + std::to_string(fwktest::FreePort())});
        ASSERT_TRUE(fwktest::WaitForPort(m_hostPort, 10000));
        fwk::fwkProperties().SetStringForKey("kmbprocessor.sap", hostSap);
        m_peer = std::make_unique<ResourcePeer>();
        m_peer->client.Start();
        ASSERT_TRUE(
            fwktest::RunUntil({m_peer.get()}, [&] { return m_peer->client.IsConnected(); }));
    }
    void TearDown() override {
        m_peer.reset();
        fwk::fwkProperties().RemoveKey("kmbprocessor.sap");
        fwk::fwkProperties().RemoveKey("crypt.sap");
    }

    ResourcePeer::Answer Ask(const std::string& verb, const std::string& user,
                             const std::string& password, const std::string& role) {
        auto* context = new secureIO::ccSecurityContext;
        context->Init(user, password, role);
        const fwk::s_uuid tid = fwk::s_uuid::Create();
        EXPECT_TRUE(m_peer->client.ProcessResource(tid, verb, "", nullptr, nullptr, context, 0));
        context->Release();
        EXPECT_TRUE(fwktest::RunUntil(
            {m_peer.get()}, [&] { return m_peer->answers.count(tid) != 0; }, 15000));
        return m_peer->answers[tid];
    }

    fwktest::TempDir m_root;
    unsigned short m_cryptPort = fwktest::FreePort();
    unsigned short m_hostPort = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_cryptd;
    std::unique_ptr<fwktest::ChildProcess> m_flowhost;
    std::unique_ptr<ResourcePeer> m_peer;
};

struct ContextCase {
    const char* name;
    const char* verb;
    const char* user;
    const char* password;
    const char* role;
    bool success;
    const char* reason;
};

class FlowhostContext : public Flowhost, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(FlowhostContext, ChecksEveryRequestWithTheCryptoService) {
    const ContextCase& c = GetParam();
    const auto answer = Ask(c.verb, c.user, c.password, c.role);
    EXPECT_EQ(c.success, answer.success);
    EXPECT_EQ(c.reason, answer.reason);
    EXPECT_EQ(c.success ? 1u : 0u, answer.Count());
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, FlowhostContext,
    ::testing::Values(
        ContextCase{"Granted", "GET", "anna", "Geheim-1", "", true, ""},
        ContextCase{"GrantedWithRole", "GET", "anna", "Geheim-1", "service", true, ""},
        ContextCase{"WrongPassword", "GET", "anna", "geheim-1", "", false, "authentication failed"},
        ContextCase{"UnknownUser", "GET", "otto", "Geheim-1", "", false, "authentication failed"},
        ContextCase{"ClaimedRole", "GET", "anna", "Geheim-1", "ADMIN", false, "role mismatch"},
        ContextCase{"NoRight", "POST", "anna", "Geheim-1", "", false, "access denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flowhost, RequestWithoutContextIsRefused) {
    std::string error;
    fwk::s_list_iserialize* objects = nullptr;
    EXPECT_FALSE(m_peer->client.ProcessResourceSync("GET", "", nullptr, nullptr, &objects, error));
    EXPECT_EQ("no security context", error);
    EXPECT_EQ(nullptr, objects);
}

} // namespace
