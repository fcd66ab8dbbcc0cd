// The processor host stand-in with the crypto stand-in, both as processes, and a
// resource client of the box's libraries that brings security contexts, signed and
// forged.
#include "ClientHost.h"
#include "ResourcePeer.h"

#include "fwk/cPropertyList.h"
#include "fwk/s_list_iserialize.h"
#include "fwktest/KeyPems.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "kmb/cKmbClient.h"
#include "kmb/ccKmbNode.h"
#include "kmb/kmb.h"
#include "secureio/cContextCredential.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/sysk.h"

#include <signal.h>

#include <fstream>
#include <functional>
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
        // Its traces go to its output, where the test counts its checks.
        m_cryptd = std::make_unique<fwktest::ChildProcess>(
            "/bin/sh",
            std::vector<std::string>{"-c", "exec \"$0\" \"$@\" 2>&1", fwktest::BinDir() + "/cryptd",
                                     "-sysk.root", m_root.Path(), "-crypt.sap", cryptSap,
                                     "-scm.sap", scmSap, "-crypt.hash-iterations", "1000",
                                     "-crypt.context-lifetime-ms", std::to_string(ContextLifetimeMs())});
        ASSERT_TRUE(fwktest::WaitForPort(m_cryptPort, 10000));
        fwk::fwkProperties().SetStringForKey("crypt.sap", cryptSap);
        // The user store is asked as the access side does; contexts are signed for the
        // HAN manager, as a HAN session holds them.
        cryptClient::cClientHost admin(cryptClient::kUserStoreClient);
        ASSERT_TRUE(admin.Connect());
        std::string error;
        ASSERT_TRUE(admin.client.SetUserSync("anna", "service", "Geheim-1", "Geheim-1", m_cert, error))
            << error;
        m_crypt = std::make_unique<cryptClient::cClientHost>();
        ASSERT_TRUE(m_crypt->Connect());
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
        // The host takes the connection once its start (the database, the defaults) is
        // done, which it has the 10 s the service control gives a process to register for.
        ASSERT_TRUE(fwktest::RunUntil(
            {m_peer.get()}, [&] { return m_peer->client.IsConnected(); }, 10000));
    }
    void TearDown() override {
        m_peer.reset();
        m_crypt.reset();
        fwk::fwkProperties().RemoveKey("kmbprocessor.sap");
        fwk::fwkProperties().RemoveKey("crypt.sap");
    }

    virtual int ContextLifetimeMs() const { return 600000; }

    // A context the crypto service signed for anna, as a HAN session holds one.
    std::string SignedCredential() {
        secureIO::ccSecurityContext* context = nullptr;
        std::string error;
        EXPECT_TRUE(m_crypt->client.CreateSignedSecurityContextSync("anna", "Geheim-1", "", &context, error))
            << error;
        const std::string credential = context != nullptr ? context->GetPassword() : "";
        if (context != nullptr) {
            context->Release();
        }
        return credential;
    }

    // One request; the first may come before the host's own client of the crypto
    // service has proved itself there, and waits for it in the host.
    ResourcePeer::Answer Ask(const std::string& verb, const std::string& user,
                             const std::string& credential, const std::string& role) {
        auto* context = new secureIO::ccSecurityContext;
        context->Init(user, credential, role);
        const fwk::s_uuid tid = fwk::s_uuid::Create();
        EXPECT_TRUE(m_peer->client.ProcessResource(tid, verb, "", nullptr, nullptr, context, 0));
        context->Release();
        EXPECT_TRUE(fwktest::RunUntil(
            {m_peer.get()}, [&] { return m_peer->answers.count(tid) != 0; }, 15000));
        return m_peer->answers[tid];
    }
    // How often the crypto service has checked a signed context.
    int CryptoChecks() {
        // Reads what the crypto service has written so far.
        m_cryptd->WaitForOutput("signed context checked", 1000, 500);
        const std::string output = m_cryptd->Output();
        int count = 0;
        for (std::size_t at = 0; (at = output.find("signed context checked", at)) != std::string::npos; ++at) {
            ++count;
        }
        return count;
    }

    fwktest::TempDir m_root;
    unsigned short m_cryptPort = fwktest::FreePort();
    unsigned short m_hostPort = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_cryptd;
    std::unique_ptr<fwktest::ChildProcess> m_flowhost;
    std::unique_ptr<ResourcePeer> m_peer;
    std::unique_ptr<cryptClient::cClientHost> m_crypt;
    const fwk::cData m_cert{fwktest::MakeKeyPems().certificate};
};

// What a bus client makes of anna's signed context (its credential, the user name
// and the role the crypto service signed it for).
struct ContextCase {
    const char* name;
    const char* verb;
    std::function<void(std::string& user, std::string& credential, std::string& role, const fwk::cData& cert)>
        forge;
    bool success;
    const char* reason;
};

class FlowhostContext : public Flowhost, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(FlowhostContext, TakesOnlyContextsTheCryptoServiceSigned) {
    const ContextCase& c = GetParam();
    std::string user = "anna";
    std::string credential = SignedCredential();
    std::string role = "SERVICE";
    c.forge(user, credential, role, m_cert);
    const auto answer = Ask(c.verb, user, credential, role);
    EXPECT_EQ(c.success, answer.success);
    EXPECT_EQ(c.reason, answer.reason);
    EXPECT_EQ(c.success ? 1u : 0u, answer.Count());
}

using secureIO::cContextCredential;

INSTANTIATE_TEST_SUITE_P(
    Contexts, FlowhostContext,
    ::testing::Values(
        ContextCase{"Signed", "GET", [](auto&, auto&, auto&, auto&) {}, true, ""},
        ContextCase{"RoleInOtherCase", "GET", [](auto&, auto&, auto& role, auto&) { role = "service"; }, true,
                    ""},
        ContextCase{"NoRole", "GET", [](auto&, auto&, auto& role, auto&) { role = ""; }, true, ""},
        ContextCase{"ClaimedRole", "GET", [](auto&, auto&, auto& role, auto&) { role = "ADMIN"; }, false,
                    "role mismatch"},
        ContextCase{"NoRight", "POST", [](auto&, auto&, auto&, auto&) {}, false, "access denied"},
        ContextCase{"EmptyUser", "GET", [](auto& user, auto&, auto&, auto&) { user = ""; }, false,
                    "no user in security context"},
        ContextCase{"OtherUser", "GET", [](auto& user, auto&, auto&, auto&) { user = "otto"; }, false,
                    "authentication failed"},
        ContextCase{"Password", "GET", [](auto&, auto& credential, auto&, auto&) { credential = "Geheim-1"; },
                    false, "security context not signed"},
        ContextCase{"PublicCertificate", "GET",
                    [](auto&, auto& credential, auto&, const fwk::cData& cert) {
                        credential = cContextCredential::FromCertificate(cert);
                    },
                    false, "security context not signed"},
        ContextCase{"Base64Certificate", "GET",
                    [](auto&, auto& credential, auto&, const fwk::cData& cert) { credential = cert.ToBase64(); },
                    false, "security context not signed"},
        ContextCase{"LaterExpiry", "GET",
                    [](auto&, auto& credential, auto&, auto&) {
                        cContextCredential::Signed fields;
                        ASSERT_TRUE(cContextCredential::ReadSigned(credential, fields));
                        fields.expiresMs += 3600000;
                        credential = cContextCredential::FromSigned(fields);
                    },
                    false, "authentication failed"},
        ContextCase{"SignedRoleChanged", "GET",
                    [](auto&, auto& credential, auto& role, auto&) {
                        cContextCredential::Signed fields;
                        ASSERT_TRUE(cContextCredential::ReadSigned(credential, fields));
                        fields.role = role = "ADMIN";
                        credential = cContextCredential::FromSigned(fields);
                    },
                    false, "authentication failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flowhost, ChecksEachSignedContextOnceWithTheCryptoService) {
    const std::string first = SignedCredential();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(Ask("GET", "anna", first, "SERVICE").success);
    }
    EXPECT_EQ(CryptoChecks(), 1);
    // Another session's context is another check; a forged one asks nobody.
    const std::string second = SignedCredential();
    ASSERT_NE(first, second);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Ask("GET", "anna", second, "SERVICE").success);
        EXPECT_FALSE(Ask("GET", "anna", cContextCredential::FromCertificate(m_cert), "SERVICE").success);
    }
    EXPECT_EQ(CryptoChecks(), 2);
}

// A check the crypto service does not answer in time refuses the request as one that
// could not be made, never as a refused context (which ends a HAN session), and the
// next request asks again.
TEST_F(Flowhost, AnUnansweredCheckIsNoRefusalOfTheContext) {
    ASSERT_TRUE(Ask("GET", "anna", SignedCredential(), "SERVICE").success);
    const std::string credential = SignedCredential();
    ::kill(m_cryptd->Pid(), SIGSTOP);
    const ResourcePeer::Answer unanswered = Ask("GET", "anna", credential, "SERVICE");
    ::kill(m_cryptd->Pid(), SIGCONT);
    EXPECT_FALSE(unanswered.success);
    EXPECT_EQ(unanswered.reason, "crypt service not reachable");
    EXPECT_TRUE(Ask("GET", "anna", credential, "SERVICE").success);
}

class FlowhostShortContexts : public Flowhost {
protected:
    int ContextLifetimeMs() const override { return 3000; }
};

TEST_F(FlowhostShortContexts, AContextReplayedAfterItsExpiryIsRefused) {
    const std::string old = SignedCredential();
    ASSERT_TRUE(Ask("GET", "anna", old, "SERVICE").success);
    ResourcePeer::Answer replayed;
    ASSERT_TRUE(fwktest::WaitUntil(
        [&] {
            replayed = Ask("GET", "anna", old, "SERVICE");
            return !replayed.success;
        },
        20000));
    EXPECT_EQ(replayed.reason, "security context expired");
    // A session that is up asks for a fresh context and goes on.
    EXPECT_TRUE(Ask("GET", "anna", SignedCredential(), "SERVICE").success);
}

TEST_F(Flowhost, RequestWithoutContextIsRefused) {
    std::string error;
    fwk::s_list_iserialize* objects = nullptr;
    EXPECT_FALSE(m_peer->client.ProcessResourceSync("GET", "", nullptr, nullptr, &objects, error));
    EXPECT_EQ("no security context", error);
    EXPECT_EQ(nullptr, objects);
}

} // namespace
