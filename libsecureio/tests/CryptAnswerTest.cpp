// How the crypto client reads its service's answers: a table of scripted answers,
// each from a service process that answers whatever it is asked with it.
#include "ClientHost.h"

#include "secureio/ccUser.h"
#include "syskit/ccResponse.h"

#include "fwk/cPropertyList.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"
#include "fwktest/Process.h"
#include "fwktest/ScriptedService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using cryptClient::cClientHost;
using cryptClient::cCryptClient;

using cryptClient::kKept;
using cryptClient::kUntouched;

// One scripted answer, the operation that receives it and what its caller must then see. The
// payload is a function and not an object because the table is static: each test builds its own
// instance and releases it. A function that returns null stands for an answer without payload.
struct AnswerCase {
    const char* name;
    const char* answer;    // the answer's name
    const char* errorText; // the answer's error text
    std::function<fwk::ISerialize*()> payload;
    // Calls the operation; outputs that must stay untouched are checked inside.
    std::function<bool(cCryptClient&, std::string&)> call;
    bool result;
    const char* error;
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

// The fill byte is the same 'r' that RandomNumber expects, so a good answer can be compared byte
// for byte.
fwk::ISerialize* Bytes(std::size_t count) {
    return new fwk::s_data(fwk::cData(std::string(count, 'r')));
}

fwk::ISerialize* NotAResponse() {
    return new fwk::s_string("not a response");
}

// The operation has no error output, so its cases expect the error to stay kUntouched. On failure
// the output must still hold kKept: an 8-byte answer to a request for 16 must not leave its 8
// bytes there.
bool RandomNumber(cCryptClient& client, std::string&) {
    fwk::cData out = kKept;
    const bool result = client.GetRandomNumberSync(out, 16);
    EXPECT_EQ(out, result ? fwk::cData(std::string(16, 'r')) : kKept);
    return result;
}

// Expects the output to be untouched whatever the result, so it fits rejected answers but not a
// case that succeeds.
bool DecryptCms(cCryptClient& client, std::string& error) {
    fwk::cData out = kKept;
    const bool result = client.DecryptCmsContentSync("", "", fwk::cData(), kKept, out, error);
    EXPECT_EQ(out, kKept);
    return result;
}

// A returned user carries a reference that belongs to the caller, so it is released here; the
// pointer is afterwards compared with null but not followed.
bool AuthorizedUser(cCryptClient& client, std::string& error) {
    secureIO::ccUser* user =
        client.AuthorizedUserSync("password", "anna", fwk::cData(std::string("x")), error);
    if (user != nullptr) {
        user->Release();
    }
    return user != nullptr;
}

const AnswerCase kAnswerCases[] = {
    // The randomness of a TLS handshake: a short answer must not pass as the bytes asked.
    {"RandomNumberOfTheWrongLength", "CRYPT::RANDOM-NUMBER-ACK", "", [] { return Bytes(8); },
     RandomNumber, false, kUntouched},
    {"RandomNumberOfTheLengthAsked", "CRYPT::RANDOM-NUMBER-ACK", "", [] { return Bytes(16); },
     RandomNumber, true, kUntouched},
    {"SignHashRejectionCarryingData", "CRYPT::SIGN-HASH-REJ", "refused", [] { return Bytes(64); },
     [](cCryptClient& client, std::string&) {
         fwk::cData signature = kKept;
         const bool result =
             client.SignHashSync("sha256", fwk::cData(std::string(32, 'h')), signature);
         EXPECT_EQ(signature, kKept);
         return result;
     },
     false, kUntouched},
    {"DecryptCmsRejectionGivesItsErrorText", "CRYPT::DECRYPT-CMS-CONTENT-REJ",
     "no key for the content", [] { return Bytes(4); }, DecryptCms, false,
     "no key for the content"},
    {"SetUserWithAnotherObject", "CRYPT::SET-USER-RES", "", NotAResponse,
     [](cCryptClient& client, std::string& error) {
         return client.SetUserSync("anna", "admin", "secret", "secret", fwk::cData(), error);
     },
     false, "invalid response object"},
    {"CertificateVerifyWithoutResponse", "CRYPT::CERTIFICATE-VERIFY-RES", "",
     [] { return nullptr; },
     [](cCryptClient& client, std::string& error) {
         return client.CertificateVerifySync("CLS", &kKept, 1, error);
     },
     false, "invalid response object"},
    {"AuthorizedUserRefusedWithoutAUser", "CRYPT::USER-AUTHORIZE-RES", "",
     [] { return new sysk::ccResponse(false, 0, "unknown user"); }, AuthorizedUser, false,
     "unknown user"},
    // No user and no reason: the caller sees the null user alone.
    {"AuthorizedUserWithAnotherObject", "CRYPT::USER-AUTHORIZE-RES", "", NotAResponse,
     AuthorizedUser, false, kUntouched},
};

class CryptAnswer : public testing::TestWithParam<AnswerCase> {
protected:
    void SetUp() override {
        const AnswerCase& answerCase = GetParam();
        // This guard gives back the fixture's reference when SetUp ends, also when an ASSERT
        // leaves it early. The deleter checks for null although unique_ptr does not call it for a
        // null pointer.
        std::unique_ptr<fwk::ISerialize, void (*)(fwk::ISerialize*)> payload(
            answerCase.payload(), [](fwk::ISerialize* object) {
                if (object != nullptr) {
                    object->Release();
                }
            });
        m_service = std::make_unique<fwktest::ScriptedService>(answerCase.answer,
                                                               answerCase.errorText, payload.get());
        // The service has to be listening before the client tries to connect to the same port.
        ASSERT_TRUE(m_service->Start(m_port));
        // The client takes its service address from this key while it is constructed, so the key
        // is needed for the next line alone and is removed at once, which keeps it from reaching
        // other tests.
        fwk::fwkProperties().SetStringForKey("crypt.sap", "127.0.0.1:" + std::to_string(m_port));
        m_host = std::make_unique<cClientHost>();
        fwk::fwkProperties().RemoveKey("crypt.sap");
        ASSERT_TRUE(m_host->Connect());
    }

    // Members are destroyed in reverse order: the client host goes first, then the service it is
    // connected to. The port comes first because SetUp needs it for both.
    const unsigned short m_port = fwktest::FreePort();
    std::unique_ptr<fwktest::ScriptedService> m_service;
    std::unique_ptr<cClientHost> m_host;
};

TEST_P(CryptAnswer, IsReadAsTheCallerMustSeeIt) {
    // A known text and not an empty string, so that an operation which clears the error can be
    // told from one that leaves it alone.
    std::string error = kUntouched;
    EXPECT_EQ(GetParam().call(m_host->client, error), GetParam().result);
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Answers, CryptAnswer, testing::ValuesIn(kAnswerCases),
                         [](const testing::TestParamInfo<AnswerCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and hold no spaces or punctuation.
                             return std::string(info.param.name);
                         });

} // namespace
