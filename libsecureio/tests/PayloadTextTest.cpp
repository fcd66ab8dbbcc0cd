// Text forms of the crypto payloads, above all that no password, PIN, private key,
// credential or plaintext ever shows.
#include "fwk/GC.h"
#include "fwktest/Bytes.h"
#include "secureio/ccCertificateGenerateReq.h"
#include "secureio/ccCertificateGenerateRes.h"
#include "secureio/ccCertificateVerify.h"
#include "secureio/ccCmsDecrypt.h"
#include "secureio/ccCmsEncrypt.h"
#include "secureio/ccSecurityContext.h"
#include "secureio/ccSignHash.h"
#include "secureio/ccSmCert.h"
#include "secureio/ccSmCsr.h"
#include "secureio/ccSmGenerateGzCsr.h"
#include "secureio/ccUpdateSignaturVerify.h"
#include "secureio/ccUser.h"
#include "secureio/ccUserAuthorization.h"
#include "secureio/ccWakeUpSignaturVerify.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Checks the text that payloads produce for logs and audits, driven by a table of object, format
// and expected string. For each row the parameterised test builds the object, calls ToString with
// the row's format and compares the whole result, so a changed separator fails as surely as a
// leaked secret. Secrets are expected as four asterisks when present and as nothing when empty.
// The Fill helpers let the short and long forms of one type be compared on the same data. A
// separate test covers lengths too large for 16 bits.
fwk::cData D(const std::string& bytes) {
    return fwk::cData(bytes);
}

// The format picks the form: "SI" is the short one and "AUDIT" is used for the user's audit line.
// The rows with an empty format expect the long form, as does the one with "x".
struct TextCase {
    const char* name;
    std::function<std::unique_ptr<fwk::ISerialize>()> make;
    const char* format;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// The object is held by a unique_ptr while fill runs, so an exception cannot leak it. It is then
// handed over as a pointer to the base type, and the caller frees it by letting it go out of
// scope.
template <typename T>
std::function<std::unique_ptr<fwk::ISerialize>()> Make(std::function<void(T&)> fill) {
    return [fill] {
        std::unique_ptr<T> object(new T());
        fill(*object);
        return std::unique_ptr<fwk::ISerialize>(object.release());
    };
}

secureIO::ccSecurityContext* ReadContext(secureIO::ccSecurityContext& context) {
    // Only the byte form sets the flag.
    fwk::cSerializeBuffer buffer = fwktest::FromHex(
        "01 00 01 00 01 00 00 00 55 01 00 00 00 00 00 01 00 07 00 00 00 53 45 52 56 49 43 45 "
        "01 00 01");
    // After the object header the bytes hold "U", an empty password, the seven letters of SERVICE
    // and a true flag. The short form of that is "U@SERVICE*ok".
    EXPECT_TRUE(context.Deserialize(buffer));
    return &context;
}

void FillGzCsr(secureIO::ccSmGenerateGzCsr& c) {
    // Six digits, while the expected mask has four asterisks: the mask must not give away the
    // length of the PIN.
    c.SetPacePin(D("123456"));
    c.SetRootCa(D("\x01"));
    c.SetPlatformKey(D("\x02"));
    c.SetIssuer(D("\x03"));
}

void FillCsr(secureIO::ccSmCsr& c) {
    c.SetWanTls(D("\x01"));
    c.SetWanSig(D("\x02"));
    c.SetWanEnc(D("\x03"));
    // The short form shows the container, but the long form leaves it out. The two rows that use
    // this helper pin down that difference.
    c.SetContainer(D("\x04"));
}

void FillCert(secureIO::ccSmCert& c) {
    c.SetWanTls(D("\x01"));
    c.SetWanSig(D("\x02"));
    // Two bytes, to show that the hex output puts a space between them.
    c.SetWanEnc(D("\x03\x04"));
}

const TextCase kTextCases[] = {
    {"context_new_short", Make<secureIO::ccSecurityContext>([](auto&) {}), "SI", "@*nok"},
    {"context_authenticated_short",
     Make<secureIO::ccSecurityContext>([](auto& c) { ReadContext(c); }), "SI", "U@SERVICE*ok"},
    {"context_password_masked", Make<secureIO::ccSecurityContext>([](auto& c) {
         // The password has 22 characters and the mask still has four. An empty password, two rows
         // down, shows as nothing, so the text does reveal whether one is set.
         c.Init("u", "a much longer password", "EMT");
     }),
     "", "typeinfo=ccSecurityContext, userName=u, password=****, role=EMT, authenticated=false"},
    {"context_no_password",
     Make<secureIO::ccSecurityContext>([](auto& c) { c.Init("u", "", "EMT"); }), "x",
     "typeinfo=ccSecurityContext, userName=u, password=, role=EMT, authenticated=false"},
    {"user_audit", Make<secureIO::ccUser>([](auto& u) {
         u.SetName("anna");
         u.SetRole("emt");
         u.SetPassword("secret", "secret2");
         // The audit line writes the certificate as AB01, without the spaces used by the other hex
         // fields in this table.
         u.SetCert(D("\xAB\x01"));
     }),
     "AUDIT", "anna (EMT) AB01"},
    {"user", Make<secureIO::ccUser>([](auto& u) {
         u.SetName("anna");
         u.SetRole("EMT");
         // The long form of a user leaves out the passwords altogether instead of masking them.
         u.SetPassword("secret", "secret2");
     }),
     "", "name=anna, role=EMT"},
    {"user_authorization_masked", Make<secureIO::ccUserAuthorization>([](auto& a) {
         a.SetOpmode("pin");
         a.SetName("anna");
         a.SetIdentification(D("1234"));
     }),
     "", "opmode=pin, name=anna, identification=****"},
    {"user_authorization_empty",
     Make<secureIO::ccUserAuthorization>([](auto& a) { a.SetName("anna"); }), "",
     "opmode=, name=anna, identification="},
    {"sign_hash_short",
     [] { return std::unique_ptr<fwk::ISerialize>(new secureIO::ccSignHash("op", D("\x01\xFF"))); },
     "SI", "opmode=op, hash=01 FF"},
    {"sign_hash",
     [] { return std::unique_ptr<fwk::ISerialize>(new secureIO::ccSignHash("op", D("\x01"))); }, "",
     "typeinfo=ccSignHash, opmode=op, hash=01"},
    {"wakeup_short",
     Make<secureIO::ccWakeUpSignaturVerify>([](auto& w) { w.Init("m", D("\x01\x02"), D("\x03")); }),
     "SI", "methode=m, data[2]=01 02, signatur=[1]=03"},
    {"wakeup",
     Make<secureIO::ccWakeUpSignaturVerify>([](auto& w) { w.Init("m", D(""), D("\x03")); }), "",
     "typeinfo=ccWakeUpSignaturVerify, methode=m, data[0]=, signatur=[1]=03"},
    {"update",
     [] {
         return std::unique_ptr<fwk::ISerialize>(new secureIO::ccUpdateSignaturVerify("a", "b"));
     },
     "", "UpdateFile=a, SignaturFile=b"},
    {"certificate_verify", Make<secureIO::ccCertificateVerify>([](auto& v) {
         v.SetRole("EMT");
         v.AddCert(D("\x01"));
         v.AddCert(D("\x02"));
         // Only the number of certificates is shown, not their bytes.
         v.AddCert(D("\x03"));
     }),
     "", "role=EMT, certCount=3"},
    {"certificate_generate_req", Make<secureIO::ccCertificateGenerateReq>([](auto& r) {
         fwk::cMap<std::string, std::string> subject;
         subject.SetAt("CN", "box");
         subject.SetAt("C", "DE");
         // The valid days are not set, so the default of 365 appears. The subject comes out in key
         // order, C before CN.
         r.SetSubject(subject);
     }),
     "", "subject=C=DE, CN=box, validDays=365"},
    {"certificate_generate_res_masked", Make<secureIO::ccCertificateGenerateRes>([](auto& r) {
         r.SetSuccess(true);
         r.SetCert(D("\x01"));
         // A key of 121 bytes also shrinks to four asterisks, while both certificates, which are
         // public, appear in hex.
         r.SetPrivKey(D(std::string(121, 'k')));
         r.SetSmgwCert(D("\x02"));
     }),
     "", "success=true, error=, cert=01, privKey=****, smgwCert=02"},
    {"certificate_generate_res_no_key",
     Make<secureIO::ccCertificateGenerateRes>([](auto& r) { r.SetErorr("no key"); }), "",
     "success=false, error=no key, cert=, privKey=, smgwCert="},
    {"cms_encrypt_content_masked", Make<secureIO::ccCmsEncrypt>([](auto& c) {
         c.SetAlgo("aes");
         c.SetOpmode("op");
         // The content is plaintext here, so only its length of 10 is shown next to the mask.
         c.SetContent(D("plain text"));
         c.SetCertEncPeer(D("\x01"));
     }),
     "", "algo=aes, opmode=op, content[10]=****, certEncPeer=01"},
    {"cms_encrypt_no_content", Make<secureIO::ccCmsEncrypt>([](auto& c) { c.SetAlgo("aes"); }), "",
     "algo=aes, opmode=, content[0]=, certEncPeer="},
    {"cms_decrypt", Make<secureIO::ccCmsDecrypt>([](auto& c) {
         c.SetAlgo("aes");
         // For decryption the content is still encrypted, so it may appear in hex. Masking it like
         // the encryption request would fail this row.
         c.SetContent(D("\x10\x20"));
         c.SetCertSignPeer(D("\x01"));
     }),
     "", "algo=aes, opmode=, content[2]=10 20, certSignPeer=01"},
    {"sm_gz_csr_short", Make<secureIO::ccSmGenerateGzCsr>(FillGzCsr), "SI",
     "pacepin=****\r\nrootCa=01\r\nplatformKey=02\r\nissuer=03"},
    {"sm_gz_csr", Make<secureIO::ccSmGenerateGzCsr>(FillGzCsr), "",
     "typeinfo=ccSmGenerateGzCsr, pacepin=****, rootCa=01, platformKey=02, issuer=03"},
    {"sm_gz_csr_no_pin_short", Make<secureIO::ccSmGenerateGzCsr>([](auto&) {}), "SI",
     "pacepin=\r\nrootCa=\r\nplatformKey=\r\nissuer="},
    {"sm_gz_csr_no_pin", Make<secureIO::ccSmGenerateGzCsr>([](auto&) {}), "",
     "typeinfo=ccSmGenerateGzCsr, pacepin=, rootCa=, platformKey=, issuer="},
    {"sm_csr_short", Make<secureIO::ccSmCsr>(FillCsr), "SI",
     "wanTls=01\r\nwanSig=02\r\nwanEnc=03\r\ncontainer=04"},
    {"sm_csr_without_container", Make<secureIO::ccSmCsr>(FillCsr), "",
     "typeinfo=ccSmCsr, wanTls=01, wanSig=02, wanEnc=03"},
    {"sm_cert_short", Make<secureIO::ccSmCert>(FillCert), "SI",
     "wanTls=01\r\nwanSig=02\r\nwanEnc=03 04"},
    {"sm_cert", Make<secureIO::ccSmCert>(FillCert), "",
     "typeinfo=ccSmCert, wanTls=01, wanSig=02, wanEnc=03 04"},
};

// Needs no set-up of its own; it only ties the table type to the test below.
class PayloadText : public testing::TestWithParam<TextCase> {};

TEST_P(PayloadText, ShowsTheFieldsAndMasksSecrets) {
    // The object made here lives until the end of the statement, long enough for its text to be
    // compared.
    EXPECT_EQ(GetParam().make()->ToString(GetParam().format), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Payloads, PayloadText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             return info.param.name;
                         });

TEST(PayloadText, ALengthIsTheByteCountCutTo16Bits) {
    secureIO::ccWakeUpSignaturVerify wakeUp;
    // 70000 is 65536 + 4464, so a length kept in 16 bits comes out as 4464.
    wakeUp.Init("m", D(std::string(70000, 'x')), D(""));
    // The short and the long form are both checked, since each prints the lengths.
    for (const char* format : {"SI", ""}) {
        const std::string text = wakeUp.ToString(format);
        // The brackets and the equals sign are part of the search, so a longer number that merely
        // contains 4464 would not match.
        EXPECT_NE(text.find(", data[4464]="), std::string::npos) << format;
        EXPECT_NE(text.find(", signatur=[0]="), std::string::npos) << format;
    }
}

} // namespace
