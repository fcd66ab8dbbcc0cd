// Byte forms of the crypto payloads through the object factory, their field order,
// and readers that meet a wrong version or short input.
#include "fwk/GC.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"
#include "fwktest/Bytes.h"
#include "mocks/MockVerifyContextProtocol.h"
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

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <vector>

using fwktest::FromHex;
using fwktest::HexOf;

namespace {

// Building blocks of expected byte forms, as fwktest::Hex writes them.
std::string Join(std::initializer_list<std::string> chunks) {
    std::string hex;
    for (const std::string& chunk : chunks) {
        // A space goes only between chunks that have content, so Join({"01 00", "", "02"}) gives
        // "01 00 02" without a double space.
        hex += (hex.empty() || chunk.empty() ? "" : " ") + chunk;
    }
    return hex;
}

// Writes the two version bytes and then the value with its lowest byte first. Int(365, 4), where
// 365 is 0x16D, gives "01 00 6D 01 00 00".
std::string Int(unsigned long long value, int bytes) {
    std::string hex = "01 00";
    for (int i = 0; i < bytes; ++i) {
        // Room for the space, two hex digits and the terminating null.
        char pair[4];
        std::snprintf(pair, sizeof(pair), " %02X",
                      static_cast<unsigned>((value >> (8 * i)) & 0xFF));
        hex += pair;
    }
    return hex;
}

// Version 1, low byte first. It opens each object and also each field inside it. It must stay
// above kByteCases, whose initialisation reads it: globals of one source file are initialised in
// order of definition.
const std::string kHeader = "01 00";
std::string Bool(bool value) {
    return value ? "01 00 01" : "01 00 00";
}
// U16(3) gives "01 00 03 00". The counts of lists and maps take this form.
std::string U16(unsigned value) {
    return Int(value, 2);
}
std::string U32(unsigned value) {
    return Int(value, 4);
}
// The s_string and s_data form: header, 4-byte length, bytes.
std::string Bytes(const std::string& bytes) {
    // The length carries the only header of the field; the bytes follow bare. Bytes("u") gives "01
    // 00 01 00 00 00 75", and an empty string ends after four zero bytes.
    std::string hex = Int(bytes.size(), 4);
    // Unsigned, because a negative char would be widened with its sign and 0xAA would no longer
    // print as two digits.
    for (unsigned char c : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof(pair), " %02X", c);
        hex += pair;
    }
    return hex;
}

// A literal passed here ends at its first null byte, so "\x01\x00" would arrive as one byte. The
// cases keep to non-zero bytes for that reason.
fwk::cData D(const std::string& bytes) {
    return fwk::cData(bytes);
}

// Holds a function and not a finished object, because the table is filled before the tests start.
// Objects must be created inside a test to fall within its count of enrolled objects.
struct ByteCase {
    const char* name;
    std::function<fwk::ISerialize*()> make;
    std::string hex;
};

// The test framework finds this by argument type and prints the name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const ByteCase& c, std::ostream* out) {
    *out << c.name;
}

// T has to be spelled out at the call, since it cannot be deduced from a lambda. The returned
// function hands out a new object on each call, and the caller must Release it.
template <typename T> std::function<fwk::ISerialize*()> Make(std::function<void(T&)> fill) {
    return [fill] {
        auto* object = new T();
        fill(*object);
        return object;
    };
}

const ByteCase kByteCases[] = {
    {"context_new", Make<secureIO::ccSecurityContext>([](auto&) {}),
     Join({kHeader, Bytes(""), Bytes(""), Bytes(""), Bool(false)})},
    {"context", Make<secureIO::ccSecurityContext>([](auto& c) { c.Init("u", "pw", "ADMIN"); }),
     Join({kHeader, Bytes("u"), Bytes("pw"), Bytes("ADMIN"), Bool(false)})},
    {"user", Make<secureIO::ccUser>([](auto& u) {
         u.SetName("n");
         // The setter converts to upper case, so the expected bytes hold "ADMIN".
         u.SetRole("admin");
         u.SetPassword("a", "b");
         u.SetCert(D("\x01\x02"));
     }),
     Join({kHeader, Bytes("n"), Bytes("ADMIN"), Bytes("a"), Bytes("b"), Bytes("\x01\x02")})},
    {"user_authorization", Make<secureIO::ccUserAuthorization>([](auto& a) {
         a.SetOpmode("pin");
         a.SetName("n");
         a.SetIdentification(D("\xAA"));
     }),
     Join({kHeader, Bytes("pin"), Bytes("n"), Bytes("\xAA")})},
    {"sign_hash", [] { return new secureIO::ccSignHash("op", D("\x01\x02\x03")); },
     Join({kHeader, Bytes("op"), Bytes("\x01\x02\x03")})},
    {"wakeup",
     Make<secureIO::ccWakeUpSignaturVerify>([](auto& w) { w.Init("m", D("\x01"), D("\x02\x03")); }),
     Join({kHeader, Bytes("m"), Bytes("\x01"), Bytes("\x02\x03")})},
    {"update", [] { return new secureIO::ccUpdateSignaturVerify("u.tar", "u.sig"); },
     Join({kHeader, Bytes("u.tar"), Bytes("u.sig")})},
    {"certificate_verify_new", Make<secureIO::ccCertificateVerify>([](auto&) {}),
     Join({kHeader, Bytes(""), U16(0)})},
    {"certificate_verify", Make<secureIO::ccCertificateVerify>([](auto& v) {
         v.SetRole("EMT");
         v.AddCert(D("\x01"));
         v.AddCert(D("\x02\x03"));
         // An empty certificate still counts: the number written is 3 and the last entry is a bare
         // zero length.
         v.AddCert(D(""));
     }),
     Join({kHeader, Bytes("EMT"), U16(3), Bytes("\x01"), Bytes("\x02\x03"), Bytes("")})},
    {"certificate_generate_req_new", Make<secureIO::ccCertificateGenerateReq>([](auto&) {}),
     Join({kHeader, kHeader, U16(0), U32(365)})},
    {"certificate_generate_req", Make<secureIO::ccCertificateGenerateReq>([](auto& r) {
         fwk::cMap<std::string, std::string> subject;
         // Added as CN, then C, but expected as C, then CN: the map is written in key order,
         // whatever the order of insertion.
         subject.SetAt("CN", "box");
         subject.SetAt("C", "DE");
         r.SetSubject(subject);
         // Four different bytes make a wrong byte order visible; the value is expected as 04 03 02
         // 01.
         r.SetValidDays(0x01020304);
     }),
     Join({kHeader, kHeader, U16(2), Bytes("C"), Bytes("DE"), Bytes("CN"), Bytes("box"),
           U32(0x01020304)})},
    {"certificate_generate_res", Make<secureIO::ccCertificateGenerateRes>([](auto& r) {
         r.SetSuccess(true);
         r.SetErorr("e");
         // Each field gets its own byte, so two swapped fields could not go unnoticed.
         r.SetCert(D("\x01"));
         r.SetPrivKey(D("\x02"));
         r.SetSmgwCert(D("\x03"));
     }),
     Join({kHeader, Bool(true), Bytes("e"), Bytes("\x01"), Bytes("\x02"), Bytes("\x03")})},
    {"cms_encrypt", Make<secureIO::ccCmsEncrypt>([](auto& c) {
         c.SetAlgo("aes");
         c.SetOpmode("op");
         c.SetContent(D("\x01"));
         c.SetCertEncPeer(D("\x02"));
     }),
     Join({kHeader, Bytes("aes"), Bytes("op"), Bytes("\x01"), Bytes("\x02")})},
    {"cms_decrypt", Make<secureIO::ccCmsDecrypt>([](auto& c) {
         c.SetAlgo("aes");
         c.SetOpmode("op");
         c.SetContent(D("\x01"));
         c.SetCertSignPeer(D("\x02"));
     }),
     Join({kHeader, Bytes("aes"), Bytes("op"), Bytes("\x01"), Bytes("\x02")})},
    // The platform key goes before the issuer.
    {"sm_generate_gz_csr", Make<secureIO::ccSmGenerateGzCsr>([](auto& c) {
         c.SetPacePin(D("w"));
         c.SetRootCa(D("x"));
         // The issuer is set before the platform key but written after it, so the byte order
         // belongs to the writer and not to the sequence of setter calls.
         c.SetIssuer(D("y"));
         c.SetPlatformKey(D("z"));
     }),
     Join({kHeader, Bytes("w"), Bytes("x"), Bytes("z"), Bytes("y")})},
    {"sm_csr", Make<secureIO::ccSmCsr>([](auto& c) {
         c.SetWanTls(D("t"));
         c.SetWanSig(D("s"));
         c.SetWanEnc(D("e"));
         c.SetContainer(D("c"));
     }),
     Join({kHeader, Bytes("t"), Bytes("s"), Bytes("e"), Bytes("c")})},
    {"sm_cert", Make<secureIO::ccSmCert>([](auto& c) {
         c.SetWanTls(D("t"));
         c.SetWanSig(D("s"));
         c.SetWanEnc(D("e"));
     }),
     Join({kHeader, Bytes("t"), Bytes("s"), Bytes("e")})},
};

// Adds a leak check to each case: the number of enrolled objects must be the same after the test
// as before it. A body that leaves early through a failed ASSERT skips its Release calls and will
// usually report this as well.
class PayloadBytes : public testing::TestWithParam<ByteCase> {
protected:
    void TearDown() override { EXPECT_EQ(fwk::GC::Count(), m_before) << "objects left enrolled"; }
    // Taken while the fixture is built, before the body creates anything. Comparing with this
    // value, not with zero, allows for objects enrolled elsewhere.
    std::size_t m_before = fwk::GC::Count();
};

TEST_P(PayloadBytes, WritesTheFieldsInOrderAndReadsBackThroughTheFactory) {
    fwk::ISerialize* object = GetParam().make();
    EXPECT_EQ(HexOf(*object), GetParam().hex);

    fwk::cSerializeBuffer buffer;
    // Deserialize below receives nothing but the buffer, so this call must also store what
    // identifies the type. HexOf above shows the object's own bytes alone.
    ASSERT_TRUE(fwk::cObjectFactory::Serialize(*object, buffer));
    fwk::ISerialize* back = fwk::cObjectFactory::Deserialize(buffer);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->TypeName(), object->TypeName());
    // Comparing the bytes again covers all written fields without a getter for each type.
    EXPECT_EQ(HexOf(*back), GetParam().hex);
    // Both objects belong to the test, and the count in TearDown balances only if both are
    // released.
    back->Release();
    object->Release();
}

INSTANTIATE_TEST_SUITE_P(Payloads, PayloadBytes, testing::ValuesIn(kByteCases),
                         [](const testing::TestParamInfo<ByteCase>& info) {
                             // Becomes part of the test name, so case names must be unique and
                             // limited to letters, digits and underscores.
                             return info.param.name;
                         });

// Shared between the observer function and the tests, since Record has no fixture to write to. The
// list lives as long as the process and has to be cleared for each case.
std::vector<fwk::cTraceEntry>& Traces() {
    static std::vector<fwk::cTraceEntry> traces;
    return traces;
}

bool Record(const fwk::cTraceEntry& entry) {
    Traces().push_back(entry);
    return true;
}

// The registered type name and the class name are separate because they can differ: ccUser is
// registered as ccUserProfile. The source file is separate too, as several classes share one.
struct VersionCase {
    const char* typeName;
    const char* className;
    const char* module;
    const char* id;
    const char* sourceFile;
};

void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.typeName;
}

class WrongVersion : public testing::TestWithParam<VersionCase> {
protected:
    void SetUp() override {
        // Emptied before the observer is set, so entries of an earlier case cannot count towards
        // this one.
        Traces().clear();
        m_previous = fwk::fwk_RegisterTraceObserver(&Record);
    }
    // Puts the former observer back, or later tests would go on filling this list.
    void TearDown() override { fwk::fwk_RegisterTraceObserver(m_previous); }
    fwk::AuditRecordLogFunc m_previous = nullptr;
};

TEST_P(WrongVersion, IsTracedAndChangesNothing) {
    const VersionCase& c = GetParam();
    fwk::ISerialize* object = fwk::cObjectFactory::CreateObject(c.typeName);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->TypeName(), c.typeName);
    const std::string before = HexOf(*object);

    // Version 2, then a string that every reader would take as its first field.
    fwk::cSerializeBuffer buffer = FromHex("02 00 01 00 01 00 00 00 41");
    EXPECT_FALSE(object->Deserialize(buffer));
    // A reader that carried on past the version would take "A" as its first field, and the bytes
    // would differ from those before.
    EXPECT_EQ(HexOf(*object), before);
    // Must stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(Traces().size(), 1u);
    const fwk::cTraceEntry& trace = Traces().front();
    EXPECT_EQ(trace.module, c.module);
    EXPECT_EQ(trace.id, c.id);
    EXPECT_EQ(trace.level, 1);
    // The message carries the class name, so the type ccUserProfile reports "ccUser::Deserialize
    // invalid version 2".
    EXPECT_EQ(trace.text, std::string(c.className) + "::Deserialize invalid version 2");
    EXPECT_EQ(trace.detail, "");
    EXPECT_EQ(trace.file, c.sourceFile);
    object->Release();
}

// Every type the library registers, under its type name.
const VersionCase kVersionCases[] = {
    {"ccSecurityContext", "ccSecurityContext", "SYSK", "161", "ccSecurityContext.cpp"},
    {"ccUserProfile", "ccUser", "SECUREIO", "162", "ccUser.cpp"},
    {"ccUserAuthorization", "ccUserAuthorization", "SECUREIO", "162", "ccUser.cpp"},
    {"ccSignHash", "ccSignHash", "SECUREIO", "163", "ccSignHash.cpp"},
    {"ccWakeUpSignaturVerify", "ccWakeUpSignaturVerify", "SECUREIO", "162",
     "ccWakeUpSignaturVerify.cpp"},
    {"ccUpdateSignaturVerify", "ccUpdateSignaturVerify", "SECUREIO", "162",
     "ccWakeUpSignaturVerify.cpp"},
    {"ccCertificateVerify", "ccCertificateVerify", "SECUREIO", "172", "ccCertificateVerify.cpp"},
    {"ccCertificateGenerateReq", "ccCertificateGenerateReq", "SECUREIO", "173",
     "ccCertificateVerify.cpp"},
    {"ccCertificateGenerateRes", "ccCertificateGenerateRes", "SECUREIO", "174",
     "ccCertificateVerify.cpp"},
    {"ccCmsEncrypt", "ccCmsEncrypt", "SECUREIO", "172", "ccCmsEncrypt.cpp"},
    {"ccCmsDecrypt", "ccCmsDecrypt", "SECUREIO", "172", "ccCmsEncrypt.cpp"},
    {"ccSmGenerateGzCsr", "ccSmGenerateGzCsr", "KMBOBJECT", "903", "ccSmGenerateGzCsr.cpp"},
    {"ccSmCsr", "ccSmCsr", "KMBOBJECT", "903", "ccSmGenerateGzCsr.cpp"},
    {"ccSmCert", "ccSmCert", "KMBOBJECT", "903", "ccSmGenerateGzCsr.cpp"},
};

INSTANTIATE_TEST_SUITE_P(Payloads, WrongVersion, testing::ValuesIn(kVersionCases),
                         [](const testing::TestParamInfo<VersionCase>& info) {
                             return std::string(info.param.typeName);
                         });

TEST(PayloadReader, KeepsTheFieldsReadBeforeAShortField) {
    secureIO::ccSecurityContext context;
    context.Init("old", "oldpw", "OLDROLE");
    // The input ends after two of the four fields, so reading the role runs short.
    fwk::cSerializeBuffer buffer = FromHex(Join({kHeader, Bytes("u"), Bytes("p")}));
    EXPECT_FALSE(context.Deserialize(buffer));
    // Fields are stored as they are read and not rolled back. After a false return the object is a
    // mix of new and old values and should not be used as a whole.
    EXPECT_EQ(context.GetUserName(), "u");
    EXPECT_EQ(context.GetPassword(), "p");
    EXPECT_EQ(context.GetRole(), "OLDROLE");
    EXPECT_FALSE(context.IsAuthenticated());
}

TEST(PayloadReader, AnAuthenticatedContextStaysSoThroughInit) {
    secureIO::ccSecurityContext context;
    fwk::cSerializeBuffer buffer =
        FromHex(Join({kHeader, Bytes("U"), Bytes(""), Bytes("SERVICE"), Bool(true)}));
    ASSERT_TRUE(context.Deserialize(buffer));
    EXPECT_TRUE(context.IsAuthenticated());
    // Init replaces name, password and role but leaves the flag alone. Reusing an authenticated
    // context for another user therefore carries the flag over.
    EXPECT_TRUE(context.Init("V", "pw", "EMT"));
    EXPECT_TRUE(context.IsAuthenticated());
    EXPECT_EQ(context.GetUserName(), "V");
}

TEST(PayloadReader, TakesFieldsAsTheyComeAndInByteOrder) {
    // A role in lower case is kept as read: only the setter converts.
    secureIO::ccUser user;
    fwk::cSerializeBuffer userBytes =
        FromHex(Join({kHeader, Bytes("n"), Bytes("admin"), Bytes(""), Bytes(""), Bytes("")}));
    ASSERT_TRUE(user.Deserialize(userBytes));
    EXPECT_EQ(user.GetRole(), "admin");

    secureIO::ccSmGenerateGzCsr csr;
    fwk::cSerializeBuffer csrBytes =
        FromHex(Join({kHeader, Bytes("w"), Bytes("x"), Bytes("z"), Bytes("y")}));
    ASSERT_TRUE(csr.Deserialize(csrBytes));
    EXPECT_EQ(csr.GetPacePin(), D("w"));
    EXPECT_EQ(csr.GetRootCa(), D("x"));
    // The fourth field read is the issuer and the third the platform key, matching the order used
    // for writing.
    EXPECT_EQ(csr.GetIssuer(), D("y"));
    EXPECT_EQ(csr.GetPlatformKey(), D("z"));
}

} // namespace
