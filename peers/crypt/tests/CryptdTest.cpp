// The crypto service stand-in as its clients meet it: a crypto client in this process
// against cryptd in its own, over loopback.
#include "ClientHost.h"
#include "peertest/AuditFile.h"

#include "secureio/cContextCredential.h"
#include "secureio/ccCertificateGenerateRes.h"
#include "secureio/ccSecurityContext.h"
#include "secureio/ccSmCsr.h"
#include "secureio/ccUser.h"

#include "fwk/cFile.h"
#include "fwk/cObject.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSHA_256.h"
#include "fwk/s_data.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_uuid.h"
#include "fwktest/Loopback.h"
#include "fwktest/KeyPems.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "syskit/sysk.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace {

using cryptClient::cClientHost;
using cryptClient::kResourceClient;
using cryptClient::kUpdateClient;
using cryptClient::kUserStoreClient;
// The kinds as strings, the type Host() uses as the key of its map.
const std::string kResources = kResourceClient;
const std::string kUpdate = kUpdateClient;
const std::string kUsers = kUserStoreClient;
using testing::_;
using testing::Invoke;

// The SHA-256 signature of `data` under a PEM private key.
fwk::cData Sign(const std::string& privateKey, const fwk::cData& data) {
    // The BIO reads straight from the string's memory without copying it, so the string has to
    // outlive the BIO.
    BIO* bio = BIO_new_mem_buf(privateKey.data(), static_cast<int>(privateKey.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t length = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key);
    // With a null buffer this call just reports the largest length a signature can have. The
    // second call writes the signature and sets `length` to what was used. For a P-256 key that
    // may be 72 announced and 70 written, which is why the result is cut to `length` at the end.
    EVP_DigestSign(context, nullptr, &length, data.Data(), data.Size());
    std::string signature(length, '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(&signature[0]), &length, data.Data(),
                   data.Size());
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return fwk::cData(signature.substr(0, length));
}

// Whether `signature` is the SHA-256 signature of `data` under the PEM certificate's key.
bool Verify(const fwk::cData& certificate, const fwk::cData& data, const fwk::cData& signature) {
    BIO* bio = BIO_new_mem_buf(certificate.Data(), static_cast<int>(certificate.Size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // Text that is no PEM certificate counts as "not verified", so a test expecting false should
    // also show that the same certificate verifies something.
    if (cert == nullptr) {
        return false;
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The public key is borrowed from `cert` and must not be freed, and `cert` must stay until the
    // check is over. OpenSSL returns 1 for a match, 0 for a mismatch and may return a negative
    // value on an error, hence the comparison with 1 instead of a plain truth test.
    const bool verified = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr,
                                               X509_get0_pubkey(cert)) == 1 &&
                          EVP_DigestVerify(context, signature.Data(), signature.Size(), data.Data(),
                                           data.Size()) == 1;
    EVP_MD_CTX_free(context);
    X509_free(cert);
    return verified;
}

// ASSERT_TRUE needs a function returning void, and it leaves this helper alone: after a failed
// write the calling test is marked as failed but goes on.
void WriteFile(const std::string& path, const std::string& text) {
    ASSERT_TRUE(fwk::cFile::WriteAtomic(path, text.data(), text.size(), 0600)) << path;
}

// EXPECT_TRUE is used because a function with a result cannot hold a fatal assertion; after a
// failed read the caller still gets a `cData` and the test carries on.
fwk::cData ReadFile(const std::string& path) {
    fwk::cData bytes;
    EXPECT_TRUE(fwk::cFile::ReadAll(path, bytes)) << path;
    return bytes;
}

// Has no content of its own: a test passes its address with a request and recognises the answer by
// getting the same pointer back.
struct Tag : fwk::cObject {};

// Short, so that a test sees a signed context expire.
constexpr int kContextLifetimeMs = 4000;

// Gives each test a private root directory and a cryptd process of its own, so keys, users and
// certificates never carry over from one test to the next. Tests talk to the service through
// Client() for direct calls, and through Host() together with Run() for answers that come as
// callbacks. The kind of client matters, as the service grants different operations to different
// kinds.
class Cryptd : public testing::Test {
protected:
    void SetUp() override {
        // Must come first: it makes GetSystemDir() in this process resolve below the temporary
        // root, the same root cryptd is given, so that both sides look at the same files.
        fwk::fwkProperties().SetStringForKey("sysk.root", m_root.Path());
        m_keys = sysk::GetSystemDir(3);
        // The two foreign certificates are in place before the process starts, so they are there
        // whenever it reads them. The matching private keys stay in the fixture, where tests sign
        // with them.
        WriteFile(m_keys + "/smgw.cert.pem", m_gateway.certificate);
        WriteFile(m_keys + "/update.cert.pem", m_updater.certificate);
        const std::string sap = "127.0.0.1:" + std::to_string(m_port);
        // Every address is a loopback port picked for this fixture, so that tests do not meet on a
        // fixed one. The log address is passed now although nothing needs to listen there yet;
        // CryptdRights starts a log service on it later.
        m_cryptd = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/cryptd",
            std::vector<std::string>{"-sysk.root", m_root.Path(), "-crypt.sap", sap, "-scm.sap",
                                     "127.0.0.1:" + std::to_string(fwktest::FreePort()),
                                     "-log.sap", "127.0.0.1:" + std::to_string(m_logPort),
                                     "-crypt.hash-iterations", "1000", "-crypt.context-lifetime-ms",
                                     std::to_string(kContextLifetimeMs)});
        // The process needs time to open its port. Waiting here, for at most 10000 ms, keeps the
        // first Connect() of a test from coming too early.
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
        fwk::fwkProperties().SetStringForKey("crypt.sap", sap);
    }
    void TearDown() override {
        // The clients go first, while the service and the properties they were set up with still
        // exist.
        m_hosts.clear();
        fwk::fwkProperties().RemoveKey("crypt.sap");
        fwk::fwkProperties().RemoveKey("sysk.root");
    }

    // The connected host of a crypto client of that kind.
    cClientHost& Host(const std::string& kind = cryptClient::kHanManagerClient) {
        // The lookup inserts an empty pointer for a new kind, which is then filled through the
        // reference. Later calls return the same host, so a mock expectation set on Host(kind)
        // applies to the very object whose client sends the request.
        std::unique_ptr<cClientHost>& host = m_hosts[kind];
        if (host == nullptr) {
            host = std::make_unique<cClientHost>(kind);
            EXPECT_TRUE(host->Connect()) << kind;
        }
        return *host;
    }
    cryptClient::cCryptClient& Client(const std::string& kind = cryptClient::kHanManagerClient) {
        return Host(kind).client;
    }
    // Just the host of `kind` is handed to the loop. A test waiting for a callback must name the
    // kind that sent the request, or the answer is not what is being waited on. The result says
    // whether `done` came true and should be asserted.
    bool Run(const std::function<bool()>& done,
             const std::string& kind = cryptClient::kHanManagerClient) {
        return fwktest::RunUntil({&Host(kind)}, done);
    }
    // Read from disk at the call, since the service itself makes this file when it first starts.
    fwk::cData OwnCertificate() { return ReadFile(m_keys + "/crypt.cert.pem"); }
    // Goes through the user store client, because other kinds are refused this operation. Calling
    // it again replaces anna's record, certificate included: with the default empty argument she
    // is left with the password alone. The role is given in lower case and comes back as SERVICE.
    void AddUser(const fwk::cData& cert = fwk::cData()) {
        std::string error;
        ASSERT_TRUE(Client(kUsers).SetUserSync("anna", "service", "Geheim-1", "Geheim-1", cert, error))
            << error;
    }

    // Members are destroyed in reverse order, so the order here counts: the hosts go before the
    // process object, and the directory goes last, after everything that works in it.
    fwktest::TempDir m_root;
    std::string m_keys;
    fwktest::KeyPems m_gateway = fwktest::MakeKeyPems();
    fwktest::KeyPems m_updater = fwktest::MakeKeyPems();
    unsigned short m_port = fwktest::FreePort();
    // Chosen before cryptd starts, because the service is told the address of the log service on
    // its command line.
    unsigned short m_logPort = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_cryptd;
    std::map<std::string, std::unique_ptr<cClientHost>> m_hosts;
};

TEST_F(Cryptd, MakesItsKeysOnFirstStartForTheOwnerOnly) {
    for (const char* name : {"crypt-ca.key.pem", "crypt.key.pem"}) {
        struct stat info {};
        ASSERT_EQ(::stat((m_keys + "/" + name).c_str(), &info), 0) << name;
        // The mask drops the file type bits, leaving the permissions: read and write for the
        // owner, nothing for group and others.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
    std::string error;
    const fwk::cData own = OwnCertificate();
    // One certificate is sent without its issuer, so the service has to complete the chain from
    // its own CA.
    EXPECT_TRUE(Client().CertificateVerifySync("CLS", &own, 1, error)) << error;
}

TEST_F(Cryptd, GivesAsManyFreshRandomBytesAsAsked) {
    fwk::cData first;
    fwk::cData second;
    ASSERT_TRUE(Client().GetRandomNumberSync(first, 32));
    ASSERT_TRUE(Client().GetRandomNumberSync(second, 32));
    EXPECT_EQ(first.Size(), 32u);
    EXPECT_NE(first, second);
    // Starts with three old bytes, so that the check below can tell a buffer that was emptied from
    // one that was left alone. Asking for zero bytes is a success, not an error.
    fwk::cData none(std::string("old"));
    EXPECT_TRUE(Client().GetRandomNumberSync(none, 0));
    EXPECT_TRUE(none.Empty());
}

TEST_F(Cryptd, HashSignaturesVerifyWithItsCertificate) {
    const fwk::cData handshake(std::string("client random, server random, ECDHE params"));
    fwk::cData hash;
    // The digest is made here and sent, while Verify() hashes the handshake text itself. The two
    // fit only if the service signs the digest as it stands and does not hash it a second time.
    ASSERT_TRUE(fwk::cSHA_256().GetHash(handshake, hash));
    fwk::cData signature;
    ASSERT_TRUE(Client().SignHashSync("ecdsa-sha256", hash, signature));
    EXPECT_TRUE(Verify(OwnCertificate(), handshake, signature));
    EXPECT_FALSE(Verify(OwnCertificate(), fwk::cData(std::string("another handshake")), signature));

    // No hash to sign: refused, the signature kept.
    EXPECT_FALSE(Client().SignHashSync("ecdsa-sha256", fwk::cData(), signature));
    EXPECT_TRUE(Verify(OwnCertificate(), handshake, signature));
}

TEST_F(Cryptd, KeepsUsersWithHashedPasswordsOnly) {
    AddUser();
    const std::string users = ReadFile(m_keys + "/crypt-users").ToByteString();
    // The stored line has the role in upper case although it was given as "service". The trailing
    // space makes sure that the role is a complete field and not the start of a longer word.
    EXPECT_NE(users.find("anna SERVICE "), std::string::npos) << users;
    EXPECT_EQ(users.find("Geheim-1"), std::string::npos) << users;

    std::string error;
    EXPECT_FALSE(Client(kUsers).SetUserSync("bert", "admin", "one", "two", fwk::cData(), error));
    EXPECT_EQ(error, "passwords do not match");
    EXPECT_FALSE(Client(kUsers).SetUserSync("bert", "king", "one", "one", fwk::cData(), error));
    EXPECT_EQ(error, "unknown role KING");
    // The second password differs from the first here as well, yet the name is what gets reported.
    EXPECT_FALSE(Client(kUsers).SetUserSync("../bert", "admin", "one", "", fwk::cData(), error));
    EXPECT_EQ(error, "invalid user name");
    // Also shows that the three refused calls above left no bert behind.
    EXPECT_FALSE(Client(kUsers).RemoveUserSync("bert", error));
    EXPECT_EQ(error, "unknown user");
    EXPECT_TRUE(Client(kUsers).RemoveUserSync("anna", error)) << error;
    // `error` still held "unknown user" from the call before, so a success has to empty it.
    EXPECT_EQ(error, "");
}

TEST_F(Cryptd, SignsContextsOnlyForTheRightPassword) {
    AddUser();
    secureIO::ccSecurityContext* context = nullptr;
    std::string error;
    // An empty role asks for whatever role is stored, which is why SERVICE is expected below
    // without having been named.
    ASSERT_TRUE(Client().CreateSignedSecurityContextSync("anna", "Geheim-1", "", &context, error))
        << error;
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->IsAuthenticated());
    EXPECT_EQ(context->GetRole(), "SERVICE");
    context->Release();

    // One password is wrong in the case of a single letter, the other attempt has the right
    // password but asks for a role anna does not hold. Both get the same text, so the answer does
    // not tell which part was wrong.
    const struct {
        const char* password;
        const char* role;
    } refused[] = {{"geheim-1", ""}, {"Geheim-1", "ADMIN"}};
    for (const auto& attempt : refused) {
        context = nullptr;
        EXPECT_FALSE(Client().CreateSignedSecurityContextSync("anna", attempt.password,
                                                              attempt.role, &context, error));
        EXPECT_EQ(error, "authentication failed");
        // A refusal still hands out a context, marked as not authenticated and with its password
        // blanked. It has to be released like a good one, and a caller must ask IsAuthenticated()
        // instead of testing for null.
        ASSERT_NE(context, nullptr);
        EXPECT_FALSE(context->IsAuthenticated());
        EXPECT_EQ(context->GetPassword(), "");
        context->Release();
    }

    // The same through the callbacks.
    secureIO::ccSecurityContext* signedContext = nullptr;
    // Set before the request goes out, as gmock wants expectations in place before the call they
    // describe.
    EXPECT_CALL(Host(), OnSignedSecurityContext(&Client(), _))
        .WillOnce(Invoke([&](auto*, secureIO::ccSecurityContext* answered) {
            // The context is used after the callback has returned, so the test takes a reference
            // of its own and gives it back at the end.
            answered->AddRef();
            signedContext = answered;
        }));
    Client().CreateSignedSecurityContext("anna", "Geheim-1", "service");
    ASSERT_TRUE(Run([&] { return signedContext != nullptr; }));
    EXPECT_TRUE(signedContext->IsAuthenticated());
    signedContext->Release();
}

TEST_F(Cryptd, AuthorisesUsersByPasswordOrCertificate) {
    const fwk::cData cert(fwktest::MakeKeyPems().certificate);
    AddUser(cert);
    std::string error;
    secureIO::ccUser* user =
        Client().AuthorizedUserSync("password", "anna", fwk::cData(std::string("Geheim-1")), error);
    ASSERT_NE(user, nullptr) << error;
    EXPECT_EQ(user->GetName(), "anna");
    EXPECT_EQ(user->GetRole(), "SERVICE");
    EXPECT_EQ(user->GetPassword(), "");
    // The caller receives the one existing reference, so a single Release() ends the user object.
    EXPECT_EQ(user->GetRefCount(), 1);
    user->Release();

    // In this mode the identification is the certificate itself, compared with the one stored for
    // anna; no password is involved.
    user = Client().AuthorizedUserSync("certificate", "anna", cert, error);
    ASSERT_NE(user, nullptr) << error;
    EXPECT_EQ(user->GetCert(), cert);
    user->Release();

    // A wrong password and an unknown name give the same text, so an answer does not reveal which
    // users exist. An unknown mode is reported as such even with the right password.
    const struct {
        const char* opmode;
        const char* name;
        std::string identification;
        const char* error;
    } refused[] = {{"password", "anna", "geheim-1", "authorization failed"},
                   {"password", "nobody", "Geheim-1", "authorization failed"},
                   {"certificate", "anna", "another certificate", "authorization failed"},
                   {"pin", "anna", "Geheim-1", "unknown opmode pin"}};
    for (const auto& attempt : refused) {
        EXPECT_EQ(Client().AuthorizedUserSync(attempt.opmode, attempt.name,
                                              fwk::cData(attempt.identification), error),
                  nullptr);
        EXPECT_EQ(error, attempt.error);
    }
}

TEST_F(Cryptd, SignedContextsNameTheirUserUntilTheyExpireAndCarryNoPassword) {
    using secureIO::cContextCredential;
    const fwk::cData cert(fwktest::MakeKeyPems().certificate);
    AddUser(cert);
    std::string error;
    secureIO::ccSecurityContext* byPassword = nullptr;
    ASSERT_TRUE(Client().CreateSignedSecurityContextSync("anna", "Geheim-1", "", &byPassword, error)) << error;
    cContextCredential::Signed fields;
    // The password field of a signed context does not hold the password but a signed credential,
    // from which the role, nonce, expiry time and certificate digest can be read.
    ASSERT_TRUE(cContextCredential::ReadSigned(byPassword->GetPassword(), fields)) << byPassword->GetPassword();
    EXPECT_EQ(fields.role, "SERVICE");
    // Copied out because the context is released next, while the credential is presented again and
    // again below.
    const std::string credential = byPassword->GetPassword();
    byPassword->Release();

    // A peer's certificate names its user without any name or password.
    secureIO::ccSecurityContext* byCertificate = nullptr;
    // The certificate travels in the place of the password and the name is left empty: the service
    // looks up the user who holds that certificate.
    ASSERT_TRUE(Client().CreateSignedSecurityContextSync("", cContextCredential::FromCertificate(cert), "",
                                                         &byCertificate, error))
        << error;
    EXPECT_EQ(byCertificate->GetUserName(), "anna");
    EXPECT_EQ(byCertificate->GetRole(), "SERVICE");
    EXPECT_NE(byCertificate->GetPassword(), credential) << "each context has its own nonce";
    byCertificate->Release();

    // The untouched credential has to be accepted first; otherwise the refusals below would say
    // nothing about the changes made to it.
    secureIO::ccUser* user = Client().AuthorizedUserSync("signed-context", "anna", fwk::cData(credential), error);
    ASSERT_NE(user, nullptr) << error;
    EXPECT_EQ(user->GetRole(), "SERVICE");
    user->Release();

    // Each of the three copies changes one field and keeps the original signature, so each shows
    // that this field is covered by it.
    cContextCredential::Signed otherRole = fields;
    otherRole.role = "ADMIN";
    cContextCredential::Signed otherNonce = fields;
    // Another first digit: the nonce is random and may itself begin with any.
    otherNonce.nonce = (fields.nonce[0] == '0' ? "1" : "0") + fields.nonce.substr(1);
    cContextCredential::Signed later = fields;
    // One hour more, in milliseconds: nobody can lengthen a context by editing its expiry time.
    later.expiresMs += 3600000;
    // The first two rows hold the genuine credential under a wrong and an empty name, the next
    // three an altered one under the right name. The last two offer a password and a certificate,
    // which are valid in other modes but not in this one.
    const struct {
        const char* name;
        std::string identification;
    } refused[] = {{"bert", credential},
                   {"", credential},
                   {"anna", cContextCredential::FromSigned(otherRole)},
                   {"anna", cContextCredential::FromSigned(otherNonce)},
                   {"anna", cContextCredential::FromSigned(later)},
                   {"anna", "Geheim-1"},
                   {"anna", cContextCredential::FromCertificate(cert)}};
    for (const auto& attempt : refused) {
        EXPECT_EQ(Client().AuthorizedUserSync("signed-context", attempt.name, fwk::cData(attempt.identification),
                                              error),
                  nullptr)
            << attempt.name << " " << attempt.identification;
    }
    // A certificate credential is never taken for a password, nor a stranger's
    // certificate for anyone's.
    for (const std::string& password :
         {cContextCredential::FromCertificate(fwk::cData(fwktest::MakeKeyPems().certificate)),
          std::string("certificate:") + fwk::cData(std::string("Geheim-1")).ToBase64()}) {
        // The second entry is anna's real password, encoded behind the certificate prefix. It is
        // refused too: the prefix decides how the text is read, and there is no second attempt to
        // take it as a password.
        EXPECT_FALSE(Client().CreateSignedSecurityContextSync("anna", password, "", nullptr, error));
    }

    // After its lifetime the context is refused, though its signature still fits.
    bool expired = false;
    // Polls instead of sleeping for a fixed time: 60 rounds of 250 ms allow about 15 seconds for a
    // lifetime of 4, and the loop ends with the first refusal.
    for (int i = 0; i < 60 && !expired; ++i) {
        user = Client().AuthorizedUserSync("signed-context", "anna", fwk::cData(credential), error);
        expired = user == nullptr;
        if (user != nullptr) {
            user->Release();
            ::usleep(250000);
        }
    }
    EXPECT_TRUE(expired);
}

// A context signed for a certificate names that certificate: once the user holds
// another, the old contexts are refused and only the new certificate gets new ones. A
// context signed for the password does not depend on the certificate.
TEST_F(Cryptd, ASignedContextOfACertificateLastsWhileTheUserHoldsIt) {
    using secureIO::cContextCredential;
    const fwk::cData oldCert(fwktest::MakeKeyPems().certificate);
    const fwk::cData newCert(fwktest::MakeKeyPems().certificate);
    AddUser(oldCert);
    // Returns the credential of a newly signed context, or an empty string if signing was refused.
    // The context is released in both cases, since a refusal may hand one out too.
    const auto sign = [&](const std::string& name, const std::string& credential,
                          std::string& error) {
        secureIO::ccSecurityContext* context = nullptr;
        const bool made =
            Client().CreateSignedSecurityContextSync(name, credential, "", &context, error);
        const std::string signedCredential =
            made && context != nullptr ? context->GetPassword() : "";
        if (context != nullptr) {
            context->Release();
        }
        return signedCredential;
    };
    // Whether the service accepts this credential for anna at the moment of the call. The user
    // object is given back at once because the verdict is all the test needs.
    const auto checked = [&](const std::string& credential) {
        std::string error;
        secureIO::ccUser* user =
            Client().AuthorizedUserSync("signed-context", "anna", fwk::cData(credential), error);
        if (user != nullptr) {
            user->Release();
        }
        return user != nullptr;
    };
    std::string error;
    const std::string byOldCert = sign("", cContextCredential::FromCertificate(oldCert), error);
    cContextCredential::Signed fields;
    // A refused request leaves an empty credential, so reading the fields would fail here, and
    // `error` then tells why signing did not work.
    ASSERT_TRUE(cContextCredential::ReadSigned(byOldCert, fields)) << error;
    EXPECT_EQ(fields.certDigest, cContextCredential::CertificateDigest(oldCert));
    EXPECT_EQ(fields.certDigest.size(), 64u);
    const std::string byPassword = sign("anna", "Geheim-1", error);
    cContextCredential::Signed passwordFields;
    ASSERT_TRUE(cContextCredential::ReadSigned(byPassword, passwordFields)) << error;
    // No digest, so nothing ties this context to a certificate. That is what lets it survive both
    // changes of certificate below.
    EXPECT_EQ(passwordFields.certDigest, "");
    // The starting point for what follows: the context is good now, so its later refusal comes
    // from a change and not from a bad credential.
    ASSERT_TRUE(checked(byOldCert));

    // The digest is signed: neither another certificate's nor none takes its place.
    cContextCredential::Signed otherDigest = fields;
    // The digest of a certificate anna is about to get. With the old signature it is refused now,
    // and blanking the digest to make the context look like one signed for a password is refused
    // as well.
    otherDigest.certDigest = cContextCredential::CertificateDigest(newCert);
    cContextCredential::Signed noDigest = fields;
    noDigest.certDigest.clear();
    EXPECT_FALSE(checked(cContextCredential::FromSigned(otherDigest)));
    EXPECT_FALSE(checked(cContextCredential::FromSigned(noDigest)));

    // The operator replaces the certificate (cryptuser -cert).
    AddUser(newCert);
    // The signature still fits and the context is not meant to be old enough to expire. It is the
    // stored certificate that no longer matches the signed digest.
    EXPECT_FALSE(checked(byOldCert));
    // An old context cannot be traded for a fresh one either: presented as the credential for
    // signing, it is checked against the certificate anna holds now, and this case has a text of
    // its own.
    EXPECT_EQ(sign("anna", byOldCert, error), "");
    EXPECT_EQ(error, "certificate no longer the user's");
    EXPECT_EQ(sign("", cContextCredential::FromCertificate(oldCert), error), "");
    // This context was signed near the start and has to be accepted again at the very end, so the
    // whole sequence must stay within kContextLifetimeMs. Slow steps added in between would make
    // it expire.
    EXPECT_TRUE(checked(byPassword));
    const std::string byNewCert = sign("", cContextCredential::FromCertificate(newCert), error);
    // Overwrites the fields of the old context, so the comparison below is about the new
    // certificate.
    ASSERT_TRUE(cContextCredential::ReadSigned(byNewCert, fields)) << error;
    EXPECT_EQ(fields.certDigest, cContextCredential::CertificateDigest(newCert));
    EXPECT_TRUE(checked(byNewCert));

    // A user whose certificate is taken away keeps no context signed for one.
    AddUser();
    // An empty stored certificate does not match the digest in the context, so taking a
    // certificate away works like replacing it.
    EXPECT_FALSE(checked(byNewCert));
    EXPECT_TRUE(checked(byPassword));
}

TEST_F(Cryptd, EncryptsCmsForACertificateAndDecryptsWhatIsMeantForIt) {
    const fwk::cData content(std::string("tariff table 2024\n"));
    fwk::cData envelope;
    std::string error;
    ASSERT_TRUE(Client(kResources).EncryptCmsContentSync("aes-256-cbc", "", OwnCertificate(), content,
                                               envelope, error))
        << error;
    // A word of the content must not show up in the envelope, which would mean it was wrapped but
    // not encrypted.
    EXPECT_EQ(envelope.ToByteString().find("tariff"), std::string::npos);
    fwk::cData plain;
    // Decrypting works without naming an algorithm or a certificate; the service opens the
    // envelope with its own key.
    ASSERT_TRUE(Client(kResources).DecryptCmsContentSync("", "", fwk::cData(), envelope, plain, error))
        << error;
    EXPECT_EQ(plain, content);

    // For another key holder: this service cannot open it.
    ASSERT_TRUE(Client(kResources).EncryptCmsContentSync("", "", fwk::cData(m_gateway.certificate), content,
                                               envelope, error));
    // Encrypting needs just the gateway's certificate, so the service could make this envelope.
    // Opening it takes the gateway's private key, which the service does not have.
    EXPECT_FALSE(Client(kResources).DecryptCmsContentSync("", "", fwk::cData(), envelope, plain, error));
    EXPECT_NE(error.find("decrypt failed"), std::string::npos) << error;
    // The content was never encrypted, so it fails as a format error, with a different text from
    // that of a proper envelope for someone else.
    EXPECT_FALSE(Client(kResources).DecryptCmsContentSync("", "", fwk::cData(), content, plain, error));
    EXPECT_EQ(error, "invalid CMS content");
    // Neither of the two failed calls touched `plain`; it still holds the result of the earlier
    // success.
    EXPECT_EQ(plain, content);

    // Emptied so that the text compared below must come from the next call and cannot be left over
    // from the one above.
    error.clear();
    EXPECT_FALSE(Client(kResources).EncryptCmsContentSync("", "", fwk::cData(std::string("no certificate")),
                                                content, envelope, error));
    EXPECT_EQ(error, "request vaultward failed");
    // The certificate is a good one here, so it is the algorithm that gets refused.
    EXPECT_FALSE(
        Client(kResources).EncryptCmsContentSync("des-cbc", "", OwnCertificate(), content, envelope, error));
}

TEST_F(Cryptd, IssuesCertificatesThatItsChainCheckAccepts) {
    Tag tag;
    fwk::cData issued;
    bool answered = false;
    // The matcher asks for the same tag pointer and an empty error. An answer with another tag or
    // with an error would not match and would fail the test.
    EXPECT_CALL(Host(kResources), OnCertificateGenerated(&Client(kResources), _, &tag, "", _))
        .WillOnce(Invoke([&](auto*, const fwk::s_uuid&, fwk::cObject*, const std::string&,
                             secureIO::ccCertificateGenerateRes* result) {
            answered = true;
            EXPECT_TRUE(result->GetSuccess()) << result->GetError();
            EXPECT_FALSE(result->GetPrivKey().Empty());
            EXPECT_EQ(result->GetSmgwCert(), fwk::cData(m_gateway.certificate));
            // Copied out of the result, because the certificate is checked after the callback has
            // ended.
            issued = result->GetCert();
        }));
    fwk::cMap<std::string, std::string> subject;
    subject.SetAt("CN", "han-peer");
    Client(kResources).CertificateGenerate(subject, 30, &tag);
    // The request went out through the resource client, so that is the host to run. The checks
    // below use the default client, as verifying is open to it.
    ASSERT_TRUE(Run([&] { return answered; }, kResources));

    std::string error;
    const fwk::cData foreign(m_gateway.certificate);
    // The CA certificate is read from the file the service made, not built by the test, so it is
    // the one that signed `issued`.
    const fwk::cData ca = ReadFile(m_keys + "/crypt-ca.cert.pem");
    // A certificate seen before is checked in full again: the same verdicts twice.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(Client().CertificateVerifySync("CLS", &issued, 1, error)) << error;
        // The peer's own certificate comes first and its issuer after it. The chain must be
        // accepted with the issuer sent along as well as without it.
        const fwk::cData chain[] = {issued, ca};
        EXPECT_TRUE(Client().CertificateVerifySync("CLS", chain, 2, error)) << error;
        // A sound certificate, but signed by itself and not by the CA, so it has a different error
        // from the unreadable text further down.
        EXPECT_FALSE(Client().CertificateVerifySync("CLS", &foreign, 1, error));
        EXPECT_EQ(error, "self-signed certificate");
        // The CA itself is no peer.
        EXPECT_FALSE(Client().CertificateVerifySync("CLS", &ca, 1, error));
        EXPECT_EQ(error, "peer certificate is a CA");
    }
    const fwk::cData garbage(std::string("not a certificate"));
    EXPECT_FALSE(Client().CertificateVerifySync("CLS", &garbage, 1, error));
    EXPECT_EQ(error, "invalid peer certificate");
}

TEST_F(Cryptd, ChecksUpdateSignaturesOnlyInsideTheUpdateFolder) {
    // Lies below the temporary root because SetUp() pointed sysk.root there. The service is
    // already running when the folder is made.
    const std::string folder = sysk::GetSystemDir(1) + "/update";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const fwk::cData update(std::string(100000, 'u'));
    WriteFile(folder + "/box.tar", update.ToByteString());
    // The signature is made over the full content with the key whose certificate SetUp() stored as
    // update.cert.pem.
    WriteFile(folder + "/box.sig", Sign(m_updater.privateKey, update).ToByteString());
    EXPECT_TRUE(Client(kUpdate).UpdateSignaturVerifySync(folder + "/box.tar", folder + "/box.sig"));

    WriteFile(folder + "/other.tar", "tampered");
    // The signature is genuine but belongs to box.tar, so it does not cover these bytes.
    EXPECT_FALSE(Client(kUpdate).UpdateSignaturVerifySync(folder + "/other.tar", folder + "/box.sig"));
    // The same files reached from outside the folder are not read.
    WriteFile(m_root.File("box.tar"), update.ToByteString());
    // Content and signature both fit here, so the place of the file is the one reason left to
    // refuse it.
    EXPECT_FALSE(Client(kUpdate).UpdateSignaturVerifySync(m_root.File("box.tar"), folder + "/box.sig"));
    // The first path starts with the folder's name and even leads back to the genuine archive, but
    // takes a detour through "..". The second names the service's private key, a file outside the
    // folder.
    EXPECT_FALSE(Client(kUpdate).UpdateSignaturVerifySync(folder + "/../update/box.tar",
                                                   m_keys + "/crypt.key.pem"));
}

TEST_F(Cryptd, ChecksWakeUpSignaturesWithTheGatewaysCertificate) {
    const fwk::cData wakeUp(std::string("wake up 0815"));
    const fwk::cData signature = Sign(m_gateway.privateKey, wakeUp);
    // The callback carries no copy of the request, so the address of the tag is what links a
    // verdict to its question.
    Tag tags[2];
    std::vector<std::pair<bool, fwk::cObject*>> results;
    // Uses a default action instead of an expected count: both answers are collected, and the wait
    // below ends when there are two.
    ON_CALL(Host(), OnWakeUpSignaturVerified(&Client(), _, _))
        .WillByDefault(Invoke(
            [&](auto*, bool verified, fwk::cObject* tag) { results.emplace_back(verified, tag); }));
    // Both requests are sent before either answer is awaited. They share one signature, and the
    // second text differs in its last digit, 0816 for 0815, so it must fail.
    Client().WakeUpSignaturVerify("ecdsa-sha256", wakeUp, signature, &tags[0]);
    Client().WakeUpSignaturVerify("ecdsa-sha256", fwk::cData(std::string("wake up 0816")),
                                  signature, &tags[1]);
    ASSERT_TRUE(Run([&] { return results.size() == 2; }));
    // The answers arrive in the order of the questions, each with its own tag.
    EXPECT_EQ(results[0], std::make_pair(true, static_cast<fwk::cObject*>(&tags[0])));
    EXPECT_EQ(results[1], std::make_pair(false, static_cast<fwk::cObject*>(&tags[1])));
}

TEST_F(Cryptd, AnswersTheSecurityModuleRequestsFromItsFiles) {
    const std::string module = m_keys + "/sm";
    ASSERT_EQ(::mkdir(module.c_str(), 0700), 0);
    for (const char* name : {"tls", "sig", "enc"}) {
        // Three gz requests are laid out and no bz ones, which is why the request for bz further
        // down is answered with an error.
        WriteFile(module + "/gz-wan-" + name + ".csr", std::string("csr ") + name);
    }
    std::vector<std::string> answers;
    // One id for each of the six requests below; the answers are told apart by these and not by a
    // tag, which is null throughout.
    const fwk::s_uuid tids[] = {fwk::s_uuid::Create(), fwk::s_uuid::Create(),
                                fwk::s_uuid::Create(), fwk::s_uuid::Create(),
                                fwk::s_uuid::Create(), fwk::s_uuid::Create()};
    cClientHost& host = Host(kResources);
    EXPECT_CALL(host, OnSmGzCsrGenerated(&Client(kResources), tids[0], nullptr, "", _))
        .WillOnce(Invoke([&](auto*, auto&, auto*, auto&, secureIO::ccSmCsr* csr) {
            // A fatal assertion leaves just this lambda. Its answer would then be missing from the
            // list, and the wait for six would fail as well.
            ASSERT_NE(csr, nullptr);
            EXPECT_EQ(csr->GetWanSig(), fwk::cData(std::string("csr sig")));
            EXPECT_TRUE(csr->GetContainer().Empty());
            answers.push_back("gz csr");
        }));
    // The error is left open in the matcher and written into the list, so the final comparison
    // also checks its text.
    EXPECT_CALL(host, OnSmBzCsrGenerated(&Client(kResources), tids[1], nullptr, _, _))
        .WillOnce(Invoke([&](auto*, auto&, auto*, const std::string& error, secureIO::ccSmCsr*) {
            answers.push_back("bz csr: " + error);
        }));
    EXPECT_CALL(host, OnSmChallengeGenerated(&Client(kResources), tids[2], nullptr, "", _))
        .WillOnce(Invoke([&](auto*, auto&, auto*, auto&, fwk::s_data* challenge) {
            answers.push_back("challenge " + std::to_string(challenge->GetData().Size()));
        }));
    // Serves both certificate imports, so it has to allow more than one call. The id picks the
    // label: tids[3] gives "bz certs: ", tids[4] gives "bad certs: ".
    EXPECT_CALL(host, OnSmBzCertImported(&Client(kResources), _, nullptr, _))
        .WillRepeatedly(Invoke([&](auto*, const fwk::s_uuid& tid, auto*, const std::string& error) {
            answers.push_back(std::string(tid == tids[3] ? "bz certs: " : "bad certs: ") + error);
        }));
    EXPECT_CALL(host, OnSmIConfigImported(&Client(kResources), tids[5], nullptr, _, ""))
        .WillOnce(Invoke([&](auto*, auto&, auto*, fwk::s_list_iserialize* list, auto&) {
            answers.push_back(list != nullptr ? "config" : "config without list");
        }));

    const fwk::cData cert(fwktest::MakeKeyPems().certificate);
    const fwk::cData empty;
    std::string error;
    // True here means that the request was accepted for sending; the outcome comes later through
    // the callback. The import with the id tids[4] shows the difference: it returns true although
    // its second certificate is unreadable, and fails in its answer.
    ASSERT_TRUE(Client(kResources).SmGenerateGzCsr(tids[0], fwk::cData(std::string("123456")), empty, empty,
                                         empty, error));
    ASSERT_TRUE(Client(kResources).SmGenerateBzCsr(tids[1], empty, error));
    ASSERT_TRUE(Client(kResources).SmGenerateChallenge(tids[2], error));
    ASSERT_TRUE(Client(kResources).SmImportBzCert(tids[3], cert, cert, cert, error));
    ASSERT_TRUE(Client(kResources).SmImportBzCert(tids[4], cert, fwk::cData(std::string("x")), cert, error));
    ASSERT_TRUE(Client(kResources).SmImportIConfig(tids[5], "<config/>", error));
    ASSERT_TRUE(Run([&] { return answers.size() == 6; }, kResources));
    // The list is in the order of the requests, so one failing request neither overtakes nor stops
    // the ones after it. "bz certs: " with nothing behind it stands for an empty error, a success.
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "gz csr", "bz csr: no bz signing requests", "challenge 16",
                           "bz certs: ", "bad certs: invalid certificate wan-sig", "config"}));
    // Imports end up as files in the module's folder, with the bytes unchanged.
    EXPECT_EQ(ReadFile(module + "/bz-wan-enc.crt"), cert);
    EXPECT_EQ(ReadFile(module + "/iconfig.xml").ToByteString(), "<config/>");
}

// What each kind of client may ask: signing with the box's key, the CA, the user store
// and signed contexts. A refusal comes at once as the operation's failure, "not
// permitted", and is audited by the log service.
struct KindRights {
    // Used three times: to connect, in the text of the audit record, and, with its hyphens
    // replaced, in the name of the test.
    const char* kind;
    // True if signing a hash is allowed. The fields follow the order in which the test tries the
    // operations, and false means that a refusal and its audit record are expected.
    bool sign;
    bool certificate;
    bool userStore;
    bool signedContext;
};

// Adds a log service to the running cryptd, so that refusals can be looked up in the audit file.
// Its parameter is the row of rights the test works through.
class CryptdRights : public Cryptd, public testing::WithParamInterface<KindRights> {
protected:
    void SetUp() override {
        // The base has to run first: it sets the root that the audit path is derived from and
        // starts the service that logd is pointed to.
        Cryptd::SetUp();
        m_logd = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/logd",
            std::vector<std::string>{"-log.sap", "127.0.0.1:" + std::to_string(m_logPort),
                                     "-sysk.root", m_root.Path(), "-crypt.sap",
                                     "127.0.0.1:" + std::to_string(m_port), "-scm.sap",
                                     "127.0.0.1:" + std::to_string(fwktest::FreePort())});
        ASSERT_TRUE(fwktest::WaitForPort(m_logPort, 10000));
    }
    // Audit records whose text holds `text`, once the log service has them.
    bool Audited(const std::string& text) {
        // The record passes through another process before it is in the file, so this waits up to
        // 10000 ms for it instead of looking once.
        return peertest::AuditedWithin(sysk::GetSystemDir(4) + "/audit.sqldb", text, 10000);
    }

    // Belongs to the derived class, so it is destroyed before cryptd and before the directory it
    // writes to.
    std::unique_ptr<fwktest::ChildProcess> m_logd;
};

TEST_P(CryptdRights, ServesEachKindOnlyItsOwnOperations) {
    const KindRights& rights = GetParam();
    cClientHost& host = Host(rights.kind);
    cryptClient::cCryptClient& client = host.client;
    // Collects the requests that were turned down, to be compared with the audit file at the end.
    std::vector<std::string> refused;

    fwk::cData hash;
    ASSERT_TRUE(fwk::cSHA_256().GetHash(fwk::cData(std::string("handshake")), hash));
    fwk::cData signature;
    // The hash is valid, so the result depends on the right alone.
    EXPECT_EQ(client.SignHashSync("ecdsa-sha256", hash, signature), rights.sign);
    if (!rights.sign) {
        refused.push_back("CRYPT::SIGN-HASH-REQ");
    }

    std::string error;
    EXPECT_EQ(client.SetUserSync("eve", "admin", "Eve-1", "Eve-1", fwk::cData(), error),
              rights.userStore);
    // A permitted call must leave the error empty; a refused one gives the fixed text and not a
    // complaint about the arguments.
    EXPECT_EQ(error, rights.userStore ? "" : "not permitted");
    if (!rights.userStore) {
        refused.push_back("CRYPT::SET-USER-REQ");
    }

    // A starting value that differs from both outcomes. An empty string cannot serve as "nothing
    // yet", because it stands for success below.
    std::string generated = "no answer";
    ON_CALL(host, OnCertificateGenerated(&client, _, _, _, _))
        .WillByDefault(Invoke([&](auto*, auto&, auto*, auto&,
                                  secureIO::ccCertificateGenerateRes* result) {
            // Even a refusal arrives as a result object with its success flag off, so the callback
            // reads the error from there.
            generated = result->GetSuccess() ? "" : result->GetError();
        }));
    fwk::cMap<std::string, std::string> subject;
    subject.SetAt("CN", "intruder");
    client.CertificateGenerate(subject, 30, nullptr);
    ASSERT_TRUE(Run([&] { return generated != "no answer"; }, rights.kind));
    EXPECT_EQ(generated, rights.certificate ? "" : "not permitted");
    if (!rights.certificate) {
        refused.push_back("CRYPT::CERTIFICATE-GENERATE-REQ");
    }

    secureIO::ccSecurityContext* context = nullptr;
    // Stores anna through the user store's own client, whatever kind is being tested. The name and
    // password below are therefore right, and a failure can only come from the missing right.
    AddUser();
    EXPECT_EQ(client.CreateSignedSecurityContextSync("anna", "Geheim-1", "", &context, error),
              rights.signedContext)
        << error;
    // Depending on the answer there may or may not be a context, also after a refusal.
    if (context != nullptr) {
        context->Release();
    }
    if (!rights.signedContext) {
        refused.push_back("CRYPT::CREATE-SIGNED-SECURITY-CONTEXT");
    }

    // Comes last, after the four operations. A record is found by a text such as
    // "CRYPT::SIGN-HASH-REQ refused to " followed by the kind.
    for (const std::string& request : refused) {
        EXPECT_TRUE(Audited(request + " refused to " + rights.kind)) << request;
    }
}

// No kind holds all four rights, so every row tests at least one refusal: the first is refused two
// operations, the second and fourth three, and the third and fifth all four. A new kind of client
// needs a row here to be tested.
const KindRights kKindRights[] = {
    {cryptClient::kHanManagerClient, true, false, false, true},
    {cryptClient::kResourceClient, false, true, false, false},
    {cryptClient::kContextClient, false, false, false, false},
    {cryptClient::kUserStoreClient, false, false, true, false},
    {cryptClient::kUpdateClient, false, false, false, false},
};
// Runs the rights test once for each row of the table.
INSTANTIATE_TEST_SUITE_P(Kinds, CryptdRights, testing::ValuesIn(kKindRights),
                         [](const testing::TestParamInfo<KindRights>& info) {
                             std::string name = info.param.kind;
                             // gtest accepts letters, digits and underscores in a test name, so a
                             // kind written "a-b" becomes "a_b".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
