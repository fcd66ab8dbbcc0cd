// The administration payloads: XML, byte and text forms.
#include "kmb/ccKmbAlive.h"
#include "kmb/ccKmbHanStatus.h"
#include "kmb/ccKmbSmCert.h"
#include "kmb/ccKmbSmGenerateGz.h"
#include "kmb/ccKmbSystemConfig.h"
#include "kmb/ccKmbSystemStatus.h"
#include "kmb/ccKmbSystemTime.h"
#include "kmb/ccKmbUpdateStatus.h"
#include "kmb/kmb.h"

#include "fwk/cClock.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cRef.h"
#include "fwk/cSerializeBuffer.h"
#include "fwktest/TraceCapture.h"
#include "treekit/xml.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A document holding one element "root"; the XML text of the whole document.
class Doc {
public:
    // The XML document takes ownership of the root once it is set, so m_root is only a pointer
    // into the tree and is not freed separately.
    Doc() : m_doc(xmlNewDoc(BAD_CAST "1.0")) {
        m_root = xmlNewNode(nullptr, BAD_CAST "root");
        xmlDocSetRootElement(m_doc, m_root);
    }
    // If the text cannot be parsed, both pointers stay null. A test should therefore check Root()
    // before passing it to a reader.
    explicit Doc(const std::string& text) : m_doc(xml::xmlParseSafe(text)) {
        m_root = m_doc != nullptr ? xmlDocGetRootElement(m_doc) : nullptr;
    }
    // Frees the whole tree, and libxml2 accepts null here, so a failed parse needs no special
    // case. Copying is deleted because two copies would free the same tree.
    ~Doc() { xmlFreeDoc(m_doc); }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    // Returns the pointer by reference because Serialize is given the node variable itself, not
    // just its value.
    xmlNode*& Root() { return m_root; }
    std::string Text() const {
        std::string text = xml::xmlDocToString(m_doc);
        // Skips the XML declaration: two characters for "?>" and one for the line break after it.
        // This relies on the output having a declaration.
        return text.substr(text.find("?>") + 3);
    }

private:
    xmlDoc* m_doc;
    xmlNode* m_root;
};

// Serializes into a fresh document and returns its text. The expected texts contain no "root"
// element, because the payload's own element name, or the given name, stands in its place.
std::string Written(const fwk::ISerialize& payload, const char* name = nullptr) {
    Doc doc;
    // EXPECT rather than ASSERT, since the ASSERT macros need a function that returns void.
    EXPECT_TRUE(payload.Serialize(doc.Root(), name));
    std::string text = doc.Text();
    // Drops the line break at the end of the document so that the expected strings can be plain
    // one-line elements.
    text.erase(text.find_last_not_of('\n') + 1);
    return text;
}

struct WriteCase {
    const char* name;
    // A maker instead of a finished object: the table is built during static initialisation, while
    // each payload is created inside its own test, which must release it.
    std::function<fwk::ISerialize*()> make;
    const char* xml;
};

class PayloadXml : public testing::TestWithParam<WriteCase> {};

TEST_P(PayloadXml, WritesItsElement) {
    fwk::ISerialize* payload = GetParam().make();
    // A mismatch does not end the test here, so the Release below is still reached.
    EXPECT_EQ(Written(*payload), GetParam().xml);
    payload->Release();
}

fwk::cData Bytes(const std::string& text) {
    return fwk::cData(text.data(), text.size());
}

const WriteCase kWriteCases[] = {
    {"HanStatusNestsItsMap",
     [] {
         auto* status = new kmb::ccKmbHanStatus;
         status->AddStatus("status", "DOWN");
         return status;
     },
     R"(<wan-status version="1"><status version="1"><status>DOWN</status></status></wan-status>)"},
    {"UpdateStatusInKeyOrder",
     [] {
         // The keys go in as b, a and are expected as a, b: the map writes in key order, not in
         // order of insertion.
         fwk::s_map_string_string map;
         map.SetAt("b", "2");
         map.SetAt("a", "1");
         return new kmb::ccKmbUpdateStatus(&map);
     },
     R"(<update-status version="1"><a>1</a><b>2</b></update-status>)"},
    {"UpdateStatusWithoutMap", [] { return new kmb::ccKmbUpdateStatus(nullptr); },
     R"(<update-status version="1"/>)"},
    {"SystemConfig", [] { return new kmb::ccKmbSystemConfig("n", "v"); },
     R"(<system-config version="1"><config><name>n</name><value>v</value></config></system-config>)"},
    {"SmCertAsBase64",
     [] {
         auto* cert = new kmb::ccKmbSmCert;
         // Only one of the three fields is set; the other two must still appear as empty elements
         // with their encoding attribute. "dGxz" is "tls" in base64.
         cert->GetWanTls() = Bytes("tls");
         return cert;
     },
     R"(<sm-cert version="1"><wan-tls encoding="b64">dGxz</wan-tls><wan-sig encoding="b64"></wan-sig><wan-enc encoding="b64"></wan-enc></sm-cert>)"},
    {"SmGenerateGzPinLast",
     [] {
         auto* request = new kmb::ccKmbSmGenerateGz;
         // The PIN is set before the issuer but expected last, so the element order is fixed by
         // the payload. It is also the one field written as plain text; the issuer "is" becomes
         // "aXM=".
         request->GetPacePin() = Bytes("123456");
         request->GetIssuer() = Bytes("is");
         return request;
     },
     R"(<sm-generate-gz version="1"><root-ca encoding="b64"></root-ca><platform-key encoding="b64"></platform-key><issuer encoding="b64">aXM=</issuer><pace-pin>123456</pace-pin></sm-generate-gz>)"},
};
INSTANTIATE_TEST_SUITE_P(Admin, PayloadXml, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             // GoogleTest uses this as part of the test name, so names in the
                             // table must be unique and consist of letters, digits or underscores.
                             return info.param.name;
                         });

TEST(PayloadXmlForms, StatusPayloadsShareOneStatusChild) {
    kmb::ccKmbSystemStatus first;
    first.AddStatus("b", "2");
    kmb::ccKmbSystemStatus second;
    second.AddStatus("a", "1");
    Doc doc;
    ASSERT_TRUE(first.Serialize(doc.Root(), nullptr));
    // The second payload finds the status child left by the first and appends to it. That gives b
    // before a, in order of the calls, since the two maps are never merged and sorted.
    ASSERT_TRUE(second.Serialize(doc.Root(), nullptr));
    EXPECT_EQ(doc.Text(), "<system-status version=\"1\"><status version=\"1\"><b>2</b><a>1</a>"
                          "</status></system-status>\n");
}

TEST(PayloadXmlForms, NameGivenOverridesTheElementAndNullNodeFails) {
    kmb::ccKmbSmChallenge challenge;
    // The given name replaces only the outer element; the version attribute and the child keep
    // their form.
    EXPECT_EQ(Written(challenge, "x"),
              R"(<x version="1"><challenge encoding="b64"></challenge></x>)");
    xmlNode* none = nullptr;
    EXPECT_FALSE(challenge.Serialize(none, nullptr));
}

struct ReadCase {
    const char* name;
    const char* element;
    const char* xml;
    bool ok;
    // "before" means that the reader must leave the error string untouched, while an empty string
    // means that it must clear it.
    const char* error;
    // The object's short text form after the read.
    const char* text;
};

class PayloadRead : public testing::TestWithParam<ReadCase> {};

TEST_P(PayloadRead, ReadsWhatAPeerPosts) {
    const ReadCase& c = GetParam();
    // The deleter calls Release, so the object is given back even when an ASSERT below leaves the
    // test early.
    std::unique_ptr<fwk::ISerialize, void (*)(fwk::ISerialize*)> object(
        kmb::KmbObjectFactory(c.element), [](fwk::ISerialize* o) { o->Release(); });
    ASSERT_NE(object, nullptr);
    Doc doc(c.xml);
    ASSERT_NE(doc.Root(), nullptr);
    // A marker value, so that a reader which clears the error can be told from one that never
    // writes it.
    std::string error = "before";
    EXPECT_EQ(object->Deserialize(doc.Root(), error), c.ok);
    EXPECT_EQ(error, c.error);
    // Checked after failed reads too, which pins down what a refused document leaves in the
    // object.
    EXPECT_EQ(object->ToString("SI"), c.text);
}

// The readers differ in strictness. sm-cert skips a field that lacks its encoding or cannot be
// decoded and still succeeds; sm-generate-gz skips a missing encoding but fails on bad base64. In
// the last case root-ca, read before the bad key, is kept as 72 6F 6F 74 ("root"), while the
// issuer after it stays empty. On success the time reader leaves the error alone and the other two
// clear it.
const ReadCase kReadCases[] = {
    {"TimeWithUtcOnly", "time", "<time><utc>2024-05-01T10:30:00</utc></time>", true, "before",
     "type=ccKmbSystemTime\r\nuser=\r\nutc=2024-05-01T10:30:00\r\nlocal=\r\n"},
    {"TimeOtherVersion", "time", R"(<time version="2"><local>x</local></time>)", false,
     "invalid xml version 2", "type=ccKmbSystemTime\r\nuser=\r\nutc=\r\nlocal=\r\n"},
    {"TimeOtherChildrenPassed", "time", "<time><pass>secret</pass><local>L</local></time>", true,
     "before", "type=ccKmbSystemTime\r\nuser=\r\nutc=\r\nlocal=L\r\n"},
    {"CertSigWithoutEncodingStaysEmpty", "sm-cert",
     R"(<sm-cert><wan-tls encoding="b64">dGxz</wan-tls><wan-sig>c2ln</wan-sig></sm-cert>)", true,
     "", "wanTls=74 6C 73\r\nwanSig=\r\nwanEnc="},
    {"CertUndecodableIsPassedOver", "sm-cert",
     R"(<sm-cert><wan-enc encoding="b64">%%%</wan-enc><wan-sig encoding="b64">c2ln</wan-sig></sm-cert>)",
     true, "", "wanTls=\r\nwanSig=73 69 67\r\nwanEnc="},
    {"CertOtherVersion", "sm-cert", R"(<sm-cert version="3"/>)", false,
     "ccKmbSmCert invalid xml version 3", "wanTls=\r\nwanSig=\r\nwanEnc="},
    {"GzRootCaWithoutEncodingPassed", "sm-generate-gz",
     R"(<sm-generate-gz><root-ca>cm9vdA==</root-ca><pace-pin>cm9vdA==</pace-pin></sm-generate-gz>)",
     true, "", "rootCa=\r\nplatformKey=\r\nissuer="},
    {"GzBadKeyStopsTheWalk", "sm-generate-gz",
     R"(<sm-generate-gz><root-ca encoding="b64">cm9vdA==</root-ca><platform-key encoding="b64">!</platform-key><issuer encoding="b64">aXM=</issuer></sm-generate-gz>)",
     false, "platform-key base64 failed", "rootCa=72 6F 6F 74\r\nplatformKey=\r\nissuer="},
};
INSTANTIATE_TEST_SUITE_P(Admin, PayloadRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             return info.param.name;
                         });

TEST(PayloadReaders, ReadersThatOnlyRefuse) {
    Doc doc("<x/>");
    // Shared by all the calls below. Each expects a different message, so a reader that left the
    // previous one standing would be noticed. The wording is compared exactly, so changing it in a
    // payload means changing it here.
    std::string error;
    kmb::ccKmbHanStatus han;
    EXPECT_FALSE(han.Deserialize(doc.Root(), error));
    EXPECT_EQ(error, "not imlemented");
    kmb::ccKmbSystemStatus status;
    EXPECT_FALSE(status.Deserialize(doc.Root(), error));
    EXPECT_EQ(error, "not implemented");
    kmb::ccKmbAlive alive;
    EXPECT_FALSE(alive.Deserialize(doc.Root(), error));
    EXPECT_EQ(error, "Deserialize(xml) not implemented");
    xmlNode* none = nullptr;
    kmb::ccKmbSmChallenge challenge;
    EXPECT_FALSE(challenge.Deserialize(none, error));
    EXPECT_EQ(error, "no xml node");
}

TEST(PayloadTexts, SecretsAndSeparators) {
    kmb::ccKmbSystemTime time;
    Doc doc("<time><local>2024-05-01T12:30:00</local></time>");
    std::string error;
    ASSERT_TRUE(time.Deserialize(doc.Root(), error));
    std::string local;
    EXPECT_TRUE(time.GetLocalTimeAsString(local));
    // This getter puts a space where the stored text has a T; ToString below shows the stored form
    // unchanged.
    EXPECT_EQ(local, "2024-05-01 12:30:00");
    // With an empty format each field ends in a space, including the last one; with "SI" the same
    // fields end in CR LF.
    EXPECT_EQ(time.ToString(""), "type=ccKmbSystemTime user= utc= local=2024-05-01T12:30:00 ");

    kmb::ccKmbSmGenerateGz request;
    request.GetPacePin() = Bytes("654321");
    EXPECT_EQ(request.ToString("SI").find("654321"), std::string::npos);
    // The default form could show the PIN as hex, so its first digits are searched for that way:
    // "654" is 36 35 34.
    EXPECT_EQ(request.ToString("").find("36 35 34"), std::string::npos);

    kmb::ccKmbSmChallenge challenge;
    challenge.SetChallenge(Bytes("c"));
    const std::string text = challenge.ToString("");
    EXPECT_EQ(text.substr(0, 9), "typeinfo=");
    // Only the fixed parts of the text are checked: its start, and the type name running straight
    // into the field. The byte "c" prints as 63.
    EXPECT_NE(text.find("ccKmbSmChallengechallenge=63"), std::string::npos) << text;

    kmb::ccKmbSystemConfig config("n", "v");
    EXPECT_EQ(config.ToString("SI"), ", name=n, value=v");
    kmb::ccKmbUpdateStatus update;
    EXPECT_EQ(update.ToString("SI"), "type=ccKmbUpdateStatus\r\nmap=\r\n");
}

TEST(PayloadTexts, TimeNowReadsTheClockAndHidesPass) {
    fwk::cClock::Set(1'714'566'600'000); // 2024-05-01T12:30:00Z
    kmb::ccKmbSystemTime time;
    time.Now();
    // Starts as "x" so that the empty result must have come from the map and not from the
    // variable's initial value.
    fwk::s_string pass("x");
    EXPECT_TRUE(time.GetMap().TryGetValue(fwk::s_string("pass"), pass));
    EXPECT_EQ(pass.str(), "");
    EXPECT_NE(time.ToString("SI").find("utc=2024-05-01T12:30:00\r\n"), std::string::npos);
    // The clock is set through a static call and so outlives this test's objects; it has to be
    // released before other tests run.
    fwk::cClock::Release();
}

// Every registered payload comes back from its byte form as what it was.
TEST(PayloadBytes, RoundTripThroughTheFactory) {
    auto* csr = new kmb::ccKmbSmCsr;
    csr->SetContainer(Bytes("box"));
    auto* status = new kmb::ccKmbSystemStatus;
    status->AddStatus("k", "v");
    auto* gz = new kmb::ccKmbSmGenerateGz;
    gz->GetPacePin() = Bytes("pin");
    fwk::ISerialize* payloads[] = {csr, status, gz, new kmb::ccKmbSystemConfig("a", "b"),
                                   new kmb::ccKmbAlive};
    for (fwk::ISerialize* payload : payloads) {
        fwk::cSerializeBuffer buffer;
        // The factory form must also identify the type, because the read below gets nothing but
        // the buffer. The payload's own Serialize, used further down, writes without going through
        // the factory.
        ASSERT_TRUE(fwk::cObjectFactory::Serialize(*payload, buffer)) << payload->TypeName();
        fwk::cSerializeBuffer reading(buffer.Data(), buffer.Size());
        fwk::ISerialize* copy = fwk::cObjectFactory::Deserialize(reading);
        ASSERT_NE(copy, nullptr) << payload->TypeName();
        EXPECT_EQ(copy->ToString("SI"), payload->ToString("SI"));
        fwk::cSerializeBuffer again;
        copy->Serialize(again);
        fwk::cSerializeBuffer first;
        payload->Serialize(first);
        // Compares the bytes as well, since the text form leaves out some content, such as the PIN
        // of sm-generate-gz.
        EXPECT_EQ(fwk::cData(again.Data(), again.Size()), fwk::cData(first.Data(), first.Size()));
        copy->Release();
        payload->Release();
    }
    // These two types are expected to stay out of the factory; registering either makes the test
    // fail.
    EXPECT_FALSE(fwk::cObjectFactory::IsRegistered("ccKmbAuditEvent"));
    EXPECT_FALSE(fwk::cObjectFactory::IsRegistered("ccKmbClsConfig"));
}

TEST(PayloadBytes, OtherVersionIsTracedAndReadsNothing) {
    kmb::ccKmbSmChallenge challenge;
    challenge.SetChallenge(Bytes("c"));
    fwk::cSerializeBuffer buffer;
    challenge.Serialize(buffer);
    std::vector<unsigned char> bytes(buffer.Data(), buffer.Data() + buffer.Size());
    // The version comes first in the byte form, low byte first, so this turns version 1 into 2.
    bytes[0] = 2;
    fwk::cSerializeBuffer wrong(bytes.data(), bytes.size());
    kmb::ccKmbSmChallenge read;
    // Created after the serializing above, so the single entry expected below can only come from
    // the refused read.
    fwktest::TraceCapture traces;
    EXPECT_FALSE(read.Deserialize(wrong));
    ASSERT_EQ(traces.Entries().size(), 1u);
    EXPECT_EQ(traces.Entries()[0].id, "903");
    EXPECT_EQ(traces.Entries()[0].text, "ccKmbSmChallenge::Deserialize invalid version 2");
    // Only the low 8 bits count: 257 reads as version 1.
    bytes[0] = 1;
    // The leading bytes are now 01 01, which is 1 + 256 = 257. The same object is read into again,
    // so an earlier refusal must not block a later read.
    bytes[1] = 1;
    fwk::cSerializeBuffer high(bytes.data(), bytes.size());
    EXPECT_TRUE(read.Deserialize(high));
}

} // namespace
