// The contexts the crypto service signs for HAN peers' certificates: a peer that
// connects again soon gets the context of its last connection, and a changed user
// store is read at every request all the same.
#include "cContextSigner.h"
#include "cKeyVault.h"
#include "cUserStore.h"

#include "fwk/cClock.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"
#include "secureio/cContextCredential.h"
#include "secureio/ccSecurityContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using secureIO::cContextCredential;

constexpr long long kLifetimeMs = 40000;

class ContextSigner : public testing::Test {
protected:
    void SetUp() override {
        fwk::fwkProperties().SetStringForKey("sysk.root", m_dir.Path());
        fwk::cClock::Set(1700000000000);
        cryptd::cKeyVault::Paths paths;
        paths.caCert = m_dir.File("ca.cert.pem");
        paths.caKey = m_dir.File("ca.key.pem");
        paths.cert = m_dir.File("cert.pem");
        paths.key = m_dir.File("key.pem");
        std::string error;
        ASSERT_TRUE(m_vault.Open(paths, error)) << error;
        ASSERT_TRUE(m_users.Load(error)) << error;
        SetUser("anna", "ADMIN", m_cert);
    }
    void TearDown() override {
        fwk::cClock::Release();
        fwk::fwkProperties().RemoveKey("sysk.root");
    }

    void SetUser(const std::string& name, const std::string& role, const fwk::cData& cert) {
        std::string error;
        ASSERT_TRUE(m_users.Set(name, role, "pw of " + name, "", cert, error)) << error;
    }
    // The credential signed for the request, empty when it was refused.
    std::string Sign(const std::string& user, const std::string& credential) {
        secureIO::ccSecurityContext request;
        request.Init(user, credential, "");
        std::string error;
        std::unique_ptr<secureIO::ccSecurityContext, void (*)(secureIO::ccSecurityContext*)> answer(
            m_signer.Sign(request, error), [](secureIO::ccSecurityContext* c) { c->Release(); });
        return answer->IsAuthenticated() && error.empty() ? answer->GetPassword() : "";
    }
    std::string ByCert(const fwk::cData& cert) {
        return Sign("", cContextCredential::FromCertificate(cert));
    }

    fwktest::TempDir m_dir;
    cryptd::cKeyVault m_vault;
    cryptd::cUserStore m_users{m_dir.File("users"), 1000};
    cryptd::cContextSigner m_signer{m_vault, m_users, kLifetimeMs};
    const fwk::cData m_cert{std::string("anna's certificate")};
};

TEST_F(ContextSigner, APeerThatConnectsAgainSoonGetsTheSameContext) {
    const std::string first = ByCert(m_cert);
    ASSERT_FALSE(first.empty());
    fwk::cClock::Advance(kLifetimeMs / 4 - 1);
    EXPECT_EQ(ByCert(m_cert), first);
    std::string error;
    EXPECT_NE(m_signer.Verify("anna", first, error), nullptr) << error;

    // Past a quarter of its life a context is no longer handed out: the next is new
    // and has its whole life ahead.
    fwk::cClock::Advance(1);
    const std::string second = ByCert(m_cert);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    cContextCredential::Signed fields;
    ASSERT_TRUE(cContextCredential::ReadSigned(second, fields));
    EXPECT_EQ(fields.expiresMs, fwk::cClock::NowMs() + kLifetimeMs);

    // Passwords are checked at every request and get a context of their own each time.
    const std::string byPassword = Sign("anna", "pw of anna");
    ASSERT_FALSE(byPassword.empty());
    EXPECT_NE(Sign("anna", "pw of anna"), byPassword);
}

// What the operator changes in the user store holds for the next request, whatever
// context is kept.
TEST_F(ContextSigner, AChangedUserGetsNoKeptContext) {
    const fwk::cData bertCert(std::string("bert's certificate"));
    SetUser("bert", "EMT", bertCert);
    const std::string anna = ByCert(m_cert);
    const std::string bert = ByCert(bertCert);
    ASSERT_FALSE(anna.empty());
    ASSERT_FALSE(bert.empty());
    EXPECT_NE(anna, bert);

    // A replaced certificate is refused at once; the new one gets a context of its own.
    const fwk::cData newCert(std::string("anna's new certificate"));
    SetUser("anna", "ADMIN", newCert);
    EXPECT_EQ(ByCert(m_cert), "");
    const std::string renewed = ByCert(newCert);
    ASSERT_FALSE(renewed.empty());
    EXPECT_NE(renewed, anna);

    // Another role: a context for that role.
    SetUser("bert", "ADMIN", bertCert);
    const std::string promoted = ByCert(bertCert);
    cContextCredential::Signed fields;
    ASSERT_TRUE(cContextCredential::ReadSigned(promoted, fields));
    EXPECT_EQ(fields.role, "ADMIN");

    // A removed user gets none.
    std::string error;
    ASSERT_TRUE(m_users.Remove("bert", error)) << error;
    EXPECT_EQ(ByCert(bertCert), "");
}

TEST_F(ContextSigner, KeepsABoundedNumberOfContexts) {
    // More users than contexts are kept: the one that connected last keeps its own,
    // the first made room and gets a new one.
    const std::size_t users = cryptd::cContextSigner::kMaxReused + 1;
    const auto cert = [](std::size_t i) { return fwk::cData("certificate " + std::to_string(i)); };
    std::vector<std::string> signedFor;
    for (std::size_t i = 0; i < users; ++i) {
        SetUser("user" + std::to_string(i), "CLS", cert(i));
        signedFor.push_back(ByCert(cert(i)));
        ASSERT_FALSE(signedFor.back().empty()) << i;
        fwk::cClock::Advance(1);
    }
    EXPECT_EQ(ByCert(cert(users - 1)), signedFor.back());
    const std::string first = ByCert(cert(0));
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, signedFor.front());
}

} // namespace
