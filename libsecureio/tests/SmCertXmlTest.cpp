// The XML form of the security-module certificates, and the XML defaults of the
// payloads that have none.
#include "fwk/cObjectFactory.h"
#include "secureio/ccSmCert.h"
#include "treekit/xml.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Parses the text and owns the resulting tree. The destructor frees the document together with its
// nodes, so a pointer taken from Root() is good only while the Doc lives; the tests keep it as a
// local for that reason.
struct Doc {
    explicit Doc(const std::string& text) : doc(xml::xmlParseSafe(text)) {}
    ~Doc() { xmlFreeDoc(doc); }
    xmlNode* Root() const { return xmlDocGetRootElement(doc); }
    xmlDoc* doc;
};

// Gives each field its own value, so that a swap of two fields, a field wrongly cleared and a
// field left alone can be told apart in the checks.
secureIO::ccSmCert Filled() {
    secureIO::ccSmCert cert;
    cert.SetWanTls(fwk::cData(std::string("tls")));
    cert.SetWanSig(fwk::cData(std::string("sig")));
    cert.SetWanEnc(fwk::cData(std::string("enc")));
    return cert;
}

// Writes over an existing child element, compares the whole document text, then reads the same
// node into a fresh object. The exact text pins the version attribute, the order of the children
// and the encoding mark, which a round trip alone would not.
TEST(SmCertXml, WritesThreeBase64ChildrenUnderSmCertAndReadsThemBack) {
    secureIO::ccSmCert cert = Filled();
    // The explicit length 5 keeps the zero byte and the 0xFF after it; without it the string would
    // end at "tls". The five bytes 74 6C 73 00 FF become "dGxzAP8=", which shows that binary
    // content survives.
    cert.SetWanTls(fwk::cData(std::string("tls\x00\xFF", 5)));
    Doc doc("<root><x/></root>");
    xmlNode* node = xmlFirstElementChild(doc.Root());
    // With an empty name the element gets the type's own name, "sm-cert"; the expected text has it
    // in the place of <x/>.
    ASSERT_TRUE(cert.Serialize(node, ""));
    EXPECT_EQ(xml::xmlNodeGetName(node), "sm-cert");
    EXPECT_EQ(xml::xmlDocToString(doc.doc),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><sm-cert version=\"1\">"
              "<wan-tls encoding=\"b64\">dGxzAP8=</wan-tls>"
              "<wan-sig encoding=\"b64\">c2ln</wan-sig>"
              "<wan-enc encoding=\"b64\">ZW5j</wan-enc></sm-cert></root>\n");

    secureIO::ccSmCert back;
    // Starts with leftover text, so the check below proves that a successful read clears the
    // error.
    std::string err = "stale";
    ASSERT_TRUE(back.Deserialize(node, err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(back.GetWanTls(), cert.GetWanTls());
    EXPECT_EQ(back.GetWanSig(), cert.GetWanSig());
    EXPECT_EQ(back.GetWanEnc(), cert.GetWanEnc());

    // Looked up again from the root, since Serialize takes the node pointer by reference and may
    // change it. A name that is given takes the place of the default one.
    xmlNode* named = xmlFirstElementChild(doc.Root());
    ASSERT_TRUE(cert.Serialize(named, "gz-cert"));
    EXPECT_EQ(xml::xmlNodeGetName(named), "gz-cert");
    xmlNode* none = nullptr;
    EXPECT_FALSE(cert.Serialize(none, "x"));
}

// One row of the read test: the input, the expected verdict and error text, and the content
// expected in the three fields. Reading starts from Filled(), so "tls", "sig" and "enc" mean
// untouched, while "NEW" is the decoded "TkVX".
struct ReadCase {
    const char* name;
    const char* xml;
    bool result;
    const char* err;
    const char* wanTls; // what the fields hold afterwards
    const char* wanSig;
    const char* wanEnc;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in ReadCase's namespace.
// Failure messages then show the row's name instead of the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class SmCertXmlReader : public testing::TestWithParam<ReadCase> {};

// Runs once per row of kReadCases and reads into an object that is already filled, which makes
// visible what a read leaves alone.
TEST_P(SmCertXmlReader, TakesOnlyKnownChildrenMarkedBase64) {
    const ReadCase& c = GetParam();
    secureIO::ccSmCert cert = Filled();
    Doc doc(c.xml);
    xmlNode* node = doc.Root();
    std::string err;
    EXPECT_EQ(cert.Deserialize(node, err), c.result);
    EXPECT_EQ(err, c.err);
    // Checked after a refused read too: the version 2 row carries a valid wan-tls child, yet the
    // old "tls" must still be there.
    EXPECT_EQ(cert.GetWanTls().ToByteString(), c.wanTls);
    EXPECT_EQ(cert.GetWanSig().ToByteString(), c.wanSig);
    EXPECT_EQ(cert.GetWanEnc().ToByteString(), c.wanEnc);
}

// A child without encoding "b64", or with an unknown name, is skipped without an error. Of two
// wan-enc children, "T0xE" (OLD) and then "TkVX" (NEW), the second stays. Version 257 has to pass
// as 1, which is what remains of it in eight bits (257 - 256), while version 2 is refused with its
// number in the error.
const ReadCase kReadCases[] = {
    {"no_children", "<sm-cert/>", true, "", "tls", "sig", "enc"},
    {"sig_without_encoding",
     "<sm-cert><wan-sig>TkVX</wan-sig><wan-enc encoding=\"b64\">TkVX</wan-enc></sm-cert>", true, "",
     "tls", "sig", "NEW"},
    {"other_encoding", "<sm-cert><wan-tls encoding=\"hex\">TkVX</wan-tls></sm-cert>", true, "",
     "tls", "sig", "enc"},
    {"unknown_children_and_text",
     "<sm-cert>text<!-- c --><other encoding=\"b64\">TkVX</other>"
     "<wan-tls encoding=\"b64\">TkVX</wan-tls></sm-cert>",
     true, "", "NEW", "sig", "enc"},
    {"later_child_wins",
     "<sm-cert><wan-enc encoding=\"b64\">T0xE</wan-enc><wan-enc encoding=\"b64\">TkVX</wan-enc>"
     "</sm-cert>",
     true, "", "tls", "sig", "NEW"},
    {"version_2", "<sm-cert version=\"2\"><wan-tls encoding=\"b64\">TkVX</wan-tls></sm-cert>",
     false, "ccSmCert invalid xml version 2", "tls", "sig", "enc"},
    {"version_257_is_1",
     "<sm-cert version=\"257\"><wan-sig encoding=\"b64\">TkVX</wan-sig></sm-cert>", true, "", "tls",
     "NEW", "enc"},
};

INSTANTIATE_TEST_SUITE_P(Xml, SmCertXmlReader, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique and hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST(SmCertXml, ANullNodeIsRefused) {
    secureIO::ccSmCert cert;
    xmlNode* node = nullptr;
    std::string err;
    EXPECT_FALSE(cert.Deserialize(node, err));
    EXPECT_EQ(err, "no xml node");
}

// Creates each type by name through the factory and expects both XML directions to be refused,
// with the error text coming from Deserialize.
TEST(PayloadXml, TheOtherTypesHaveNoXmlForm) {
    Doc doc("<root/>");
    for (const char* type :
         {"ccSecurityContext", "ccUserProfile", "ccUserAuthorization", "ccSignHash",
          "ccWakeUpSignaturVerify", "ccUpdateSignaturVerify", "ccCertificateVerify",
          "ccCertificateGenerateReq", "ccCertificateGenerateRes", "ccCmsEncrypt", "ccCmsDecrypt",
          "ccSmGenerateGzCsr", "ccSmCsr"}) {
        std::unique_ptr<fwk::ISerialize> object(fwk::cObjectFactory::CreateObject(type));
        // Stops the test on a null object, because the calls below dereference it; the streamed
        // type name tells which entry failed.
        ASSERT_NE(object, nullptr) << type;
        // Node and error are set up anew in each pass, so one type's result cannot hide the next
        // one's.
        xmlNode* node = doc.Root();
        std::string err;
        EXPECT_FALSE(object->Serialize(node, "x")) << type;
        EXPECT_FALSE(object->Deserialize(node, err)) << type;
        EXPECT_EQ(err, "Deserialize(xml) not implemented") << type;
    }
    // Had a refused Serialize renamed the node before failing, the root would now be called "x".
    EXPECT_EQ(xml::xmlNodeGetName(doc.Root()), "root");
}

} // namespace
