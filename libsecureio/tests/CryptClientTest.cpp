// The crypto client's own side of its synchronous requests: what the caller sees
// when the service is not connected or never answers, and what the client refuses
// before anything is sent.
#include "ClientHost.h"

#include "secureio/ccSecurityContext.h"
#include "secureio/ccUser.h"

#include "fwk/cPropertyList.h"
#include "fwk/s_uuid.h"
#include "fwktest/Process.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using cryptClient::cClientHost;
using cryptClient::cCryptClient;
using testing::_;

using cryptClient::kKept;
using cryptClient::kUntouched;

// One operation with the error text it must leave in two situations. Both suites below run the
// same table, so an added row is tested without a connection and against a silent service.
// kUntouched means that the operation leaves the caller's string alone, either because it has no
// error output or because it reports the failure by its result only.
struct SyncCase {
    const char* name;
    // Calls the operation; outputs that must stay untouched are checked inside.
    std::function<bool(cCryptClient&, std::string&)> call;
    const char* timeoutError;
    const char* notConnectedError;
};

void PrintTo(const SyncCase& c, std::ostream* out) {
    *out << c.name;
}

// Without a connection, SignedContext is the one row that sets an error text; the others just
// return failure. The timeout texts differ between operations, and each is compared in full.
const SyncCase kSyncCases[] = {
    {"SignedContext",
     [](cCryptClient& client, std::string& error) {
         secureIO::ccSecurityContext* context = nullptr;
         const bool result =
             client.CreateSignedSecurityContextSync("anna", "secret", "ADMIN", &context, error);
         EXPECT_EQ(context, nullptr);
         return result;
     },
     "timeout", "not connected"},
    {"RandomNumber",
     [](cCryptClient& client, std::string&) {
         fwk::cData out = kKept;
         const bool result = client.GetRandomNumberSync(out, 16);
         EXPECT_EQ(out, kKept);
         return result;
     },
     kUntouched, kUntouched},
    {"SignHash",
     [](cCryptClient& client, std::string&) {
         fwk::cData signature = kKept;
         const bool result =
             client.SignHashSync("sha256", fwk::cData(std::string(32, 'h')), signature);
         EXPECT_EQ(signature, kKept);
         return result;
     },
     kUntouched, kUntouched},
    {"SetUser",
     [](cCryptClient& client, std::string& error) {
         return client.SetUserSync("anna", "admin", "secret", "secret", fwk::cData(), error);
     },
     "request vaultward timeout", kUntouched},
    {"RemoveUser",
     [](cCryptClient& client, std::string& error) { return client.RemoveUserSync("anna", error); },
     "request vaultward timeout", kUntouched},
    {"EncryptCms",
     [](cCryptClient& client, std::string& error) {
         fwk::cData out = kKept;
         const bool result = client.EncryptCmsContentSync("", "", fwk::cData(), kKept, out, error);
         EXPECT_EQ(out, kKept);
         return result;
     },
     "request vaultward timeout", kUntouched},
    {"DecryptCms",
     [](cCryptClient& client, std::string& error) {
         fwk::cData out = kKept;
         const bool result = client.DecryptCmsContentSync("", "", fwk::cData(), kKept, out, error);
         EXPECT_EQ(out, kKept);
         return result;
     },
     "request vaultward timeout", kUntouched},
    {"UpdateSignaturVerify",
     [](cCryptClient& client, std::string&) {
         return client.UpdateSignaturVerifySync("/update/a.tar", "/update/a.sig");
     },
     kUntouched, kUntouched},
    {"CertificateVerify",
     [](cCryptClient& client, std::string& error) {
         // One certificate is within the range the client accepts, so the call gets past its own
         // count checks and fails for the connection or the timeout.
         return client.CertificateVerifySync("CLS", &kKept, 1, error);
     },
     "request timeout", kUntouched},
    {"AuthorizedUser",
     [](cCryptClient& client, std::string& error) {
         secureIO::ccUser* user =
             client.AuthorizedUserSync("password", "anna", fwk::cData(std::string("x")), error);
         return user != nullptr;
     },
     "CRYPT::USER-AUTHORIZE-REQ timeout", kUntouched},
};

// The host is constructed but its client is not started, so there is no connection, and no address
// needs to be set.
class NotConnected : public testing::TestWithParam<SyncCase> {
protected:
    cClientHost m_host;
};

TEST_P(NotConnected, FailsAtOnce) {
    std::string error = kUntouched;
    EXPECT_FALSE(GetParam().call(m_host.client, error));
    EXPECT_EQ(error, GetParam().notConnectedError);
}

INSTANTIATE_TEST_SUITE_P(Sync, NotConnected, testing::ValuesIn(kSyncCases),
                         [](const testing::TestParamInfo<SyncCase>& info) {
                             return std::string(info.param.name);
                         });

// A service that lets the client connect and then never reads a request: its loop
// turns only while the client connects.
class SilentService : public testing::Test {
protected:
    // One address is stored under two keys: "silent.sap" is where the service listens and
    // "crypt.sap" is where the client connects. Both loops turn inside RunUntil just until the
    // client is connected. After that nobody turns the service's loop, so a request stays unread
    // and the client has to run into its timeout.
    void SetUp() override {
        const std::string sap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
        fwk::fwkProperties().SetStringForKey("silent.sap", sap);
        ASSERT_TRUE(m_silent.Init("silent", 0));
        fwk::fwkProperties().SetStringForKey("crypt.sap", sap);
        m_host = std::make_unique<cClientHost>();
        m_host->client.Start();
        ASSERT_TRUE(fwktest::RunUntil({m_host.get(), &m_silent}, [this] { return m_host->client.IsConnected(); }));
    }
    // The client is destroyed while the service still exists, then the service is shut down. The
    // keys go last, so that the next test starts without an address left over from this one.
    void TearDown() override {
        m_host.reset();
        m_silent.DeInit();
        fwk::fwkProperties().RemoveKey("crypt.sap");
        fwk::fwkProperties().RemoveKey("silent.sap");
    }

    fwk::cService m_silent;
    std::unique_ptr<cClientHost> m_host;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one SilentService already has.
class Unanswered : public SilentService, public testing::WithParamInterface<SyncCase> {};

TEST_P(Unanswered, TimesOut) {
    std::string error = kUntouched;
    EXPECT_FALSE(GetParam().call(m_host->client, error));
    EXPECT_EQ(error, GetParam().timeoutError);
    // A timeout ends the request but not the connection, so the client can still be used.
    EXPECT_TRUE(m_host->client.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Sync, Unanswered, testing::ValuesIn(kSyncCases),
                         [](const testing::TestParamInfo<SyncCase>& info) {
                             return std::string(info.param.name);
                         });

// Refused before sending: had they left, the silent service would have let them time
// out with "request timeout".
TEST_F(SilentService, CertificateVerifyRefusesNoneAndMoreThanSixteen) {
    // The vector really holds 17 entries, so the pointer is valid for the whole count passed even
    // if the client were to read them all.
    std::vector<fwk::cData> certs(17, kKept);
    std::string error;
    EXPECT_FALSE(m_host->client.CertificateVerifySync("CLS", certs.data(), 17, error));
    EXPECT_EQ(error, "too many peer certificates");
    // The same array is passed with a count of 0: it is the count that is refused, not the
    // pointer. The error still holds the text of the first call and must be replaced.
    EXPECT_FALSE(m_host->client.CertificateVerifySync("CLS", certs.data(), 0, error));
    EXPECT_EQ(error, "missing peer certificate");
}

TEST(NotConnectedAsync, RequestsReportItWithoutSending) {
    cClientHost host;
    // Exactly the three calls below have no error output, so they report through the owner's
    // callback. The expectation has to stand before the first of them, as the callback comes
    // during the call.
    EXPECT_CALL(host, OnError(&host.client, "not connected")).Times(3);
    host.client.CreateSignedSecurityContext("anna", "secret", "ADMIN");
    host.client.WakeUpSignaturVerify("ecdsa", kKept, kKept, nullptr);
    host.client.CertificateGenerate({}, 365, nullptr);

    const fwk::s_uuid tid = fwk::s_uuid::Create();
    // These requests return their failure to the caller and must not call OnError as well: a
    // fourth call would break the Times(3) above.
    const std::vector<std::function<bool(std::string&)>> requests = {
        [&](std::string& e) {
            return host.client.SmGenerateGzCsr(tid, kKept, kKept, kKept, kKept, e);
        },
        [&](std::string& e) { return host.client.SmImportGzCert(tid, kKept, kKept, kKept, e); },
        [&](std::string& e) { return host.client.SmImportIConfig(tid, "<config/>", e); },
        [&](std::string& e) { return host.client.SmGenerateChallenge(tid, e); },
        [&](std::string& e) { return host.client.SmGenerateBzCsr(tid, kKept, e); },
        [&](std::string& e) { return host.client.SmImportBzCert(tid, kKept, kKept, kKept, e); },
    };
    for (const auto& request : requests) {
        // A fresh string for each request, so that the text left by one cannot make the next one
        // pass.
        std::string error;
        EXPECT_FALSE(request(error));
        EXPECT_EQ(error, "crypt not connected");
    }
}

} // namespace
