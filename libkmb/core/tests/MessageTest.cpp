/*
 * Checks the byte, text and XML forms of the messages that carry a request to the processor and
 * its answer back. Most tests write an object into a buffer, rewind it and read it into a fresh
 * object, then compare the parts or expect a refusal. Shortened buffers show which trailing parts
 * may be absent and which cuts make reading fail. The helpers at the top make the query maps and
 * object lists that the tests hand to the message constructors. The registry test needs kmbInit to
 * have run before it looks up classes by name.
 */
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_string.h"
#include "kmb/ccKmbNode.h"
#include "kmb/ccKmbReflectionEntry.h"
#include "kmb/ccProcessRequest.h"
#include "kmb/ccProcessResponse.h"
#include "kmb/kmb.h"

#include "fwk/cObjectFactory.h"

#include <gtest/gtest.h>

namespace {

// Makes a map on the heap for a request constructor; the tests pass it on and don't release it
// themselves.
fwk::s_map_string_string* Query(std::map<std::string, std::string> entries) {
    auto* map = new fwk::s_map_string_string;
    *map = entries;
    return map;
}

// A list with one writable object, for tests that need some content but don't care which.
fwk::s_list_iserialize* Objects() {
    auto* list = new fwk::s_list_iserialize;
    list->push_back(new fwk::s_string("x"));
    return list;
}

TEST(ProcessRequest, ByteFormRoundTrips) {
    kmb::ccProcessRequest full("POST", "/pux/kmb/han/a", Query({{"method", "status"}}), Objects(),
                               7);
    full.SetProfileId("p");
    full.SetSource("192.168.1.20");
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(full.Serialize(buffer));
    // Rewinds the buffer and keeps its bytes, so that reading starts at the version again.
    buffer.Reset();
    kmb::ccProcessRequest read;
    ASSERT_TRUE(read.Deserialize(buffer));
    EXPECT_EQ("p", read.GetProfileId());
    EXPECT_EQ("POST", read.GetVerb());
    EXPECT_EQ("/pux/kmb/han/a", read.GetResource());
    EXPECT_EQ(7u, read.GetFragmentation());
    ASSERT_NE(nullptr, read.GetRequestObjects());
    EXPECT_EQ(1u, read.GetRequestObjects()->size());
    ASSERT_NE(nullptr, read.GetQueryParams());
    EXPECT_EQ(1u, read.GetQueryParams()->size());
    EXPECT_EQ("192.168.1.20", read.GetSource());
}

// Describes a request and how much of its byte form is cut off; reads says whether the rest must
// still be accepted.
struct CutCase {
    const char* name;
    bool objects;
    bool query;
    std::size_t cut; // bytes taken off the end
    bool reads;
};

class RequestCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(RequestCutTest, ReadsOnlyWholeParts) {
    const CutCase& c = GetParam();
    kmb::ccProcessRequest request("GET", "/x", c.query ? Query({{"a", "b"}}) : nullptr,
                                  c.objects ? Objects() : nullptr, 0);
    fwk::cSerializeBuffer buffer;
    request.Serialize(buffer);
    // Takes the front part only. The length is worked out from the real size, so the cases count
    // from the end and don't depend on how long the whole form is.
    fwk::cSerializeBuffer cut(buffer.Data(), buffer.Size() - c.cut);
    kmb::ccProcessRequest read;
    EXPECT_EQ(c.reads, read.Deserialize(cut));
}

// Cutting 6 removes the source and cutting 9 the query flag too; both end between parts and still
// read. Cutting 3 leaves half a source. CutList takes 12: source, flag and the last 3 bytes of the
// list. MissingMap takes 26: the source and 20 bytes before it, so that the flag announces a map
// that does not follow. Cuts inside a part, or after such a promise, must fail.
INSTANTIATE_TEST_SUITE_P(
    Forms, RequestCutTest,
    // The source, an empty text, is the last 6 bytes.
    ::testing::Values(CutCase{"Bare", false, false, 0, true},
                      // Without the source the request reads without one; without the
                      // query flag (3 bytes) as well, without a query.
                      CutCase{"NoSource", false, true, 6, true},
                      CutCase{"NoQueryFlag", false, false, 6 + 3, true},
                      CutCase{"CutSource", false, false, 3, false},
                      CutCase{"CutList", true, false, 6 + 6, false},
                      CutCase{"MissingMap", false, true, 6 + 20, false},
                      CutCase{"CutResource", false, false, 6 + 12, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The version is a 16-bit number at the start of these byte forms. The buffer is rewound between
// the classes, so that all three see the same 2.
TEST(ProcessMessages, VersionTwoIsRefused) {
    fwk::cSerializeBuffer two;
    two.WriteInt<unsigned short>(2);
    kmb::ccProcessRequest request;
    EXPECT_FALSE(request.Deserialize(two));
    two.Reset();
    kmb::ccProcessResponse response;
    EXPECT_FALSE(response.Deserialize(two));
    two.Reset();
    kmb::ccKmbNode node;
    EXPECT_FALSE(node.Deserialize(two));
}

// An object without a byte form.
class Unwritable : public fwk::ISerialize {
public:
    int Version() const override { return 1; }
    std::string TypeName() const override { return "Unwritable"; }
    // The failure that the test below expects to travel up through the list and the message to the
    // caller.
    bool Serialize(fwk::cSerializeBuffer& /*buffer*/) const override { return false; }
    bool Deserialize(fwk::cSerializeBuffer& /*buffer*/) override { return false; }
    std::string ToString(const std::string& /*format*/) const override { return "unwritable"; }
};

TEST(ProcessMessages, AWriterReportsAPartItCouldNotWrite) {
    // Makes a new list at each call, so that the two messages don't share one.
    auto unwritable = [] {
        auto* list = new fwk::s_list_iserialize;
        list->push_back(new Unwritable);
        return list;
    };
    fwk::cSerializeBuffer buffer;
    EXPECT_FALSE(kmb::ccProcessRequest("POST", "/pux/kmb/han/a", nullptr, unwritable(), 0)
                     .Serialize(buffer));
    EXPECT_FALSE(kmb::ccProcessResponse(true, "", unwritable(), false).Serialize(buffer));
    // The counter-check: the same kind of response with a writable object succeeds, so the
    // refusals above come from the object and not from the message.
    EXPECT_TRUE(kmb::ccProcessResponse(true, "", Objects(), false).Serialize(buffer));
}

// A list without entries and no list at all are different answers; the byte form has to keep them
// apart.
TEST(ProcessResponse, EmptyListStaysAList) {
    kmb::ccProcessResponse response(false, "why", new fwk::s_list_iserialize, false);
    fwk::cSerializeBuffer buffer;
    response.Serialize(buffer);
    buffer.Reset();
    kmb::ccProcessResponse read;
    ASSERT_TRUE(read.Deserialize(buffer));
    EXPECT_FALSE(read.HasSuccess());
    EXPECT_EQ("why", read.GetReason());
    ASSERT_NE(nullptr, read.GetResponseObjects());
    EXPECT_TRUE(read.GetResponseObjects()->empty());
}

TEST(ProcessRequest, TextFormMasksSecretsAndSaysNone) {
    kmb::ccProcessRequest bare("GET", "/x", nullptr, nullptr, 0);
    const std::string text = bare.ToString("");
    EXPECT_NE(std::string::npos, text.find("queryParams:none\r\n"));
    EXPECT_NE(std::string::npos, text.find("objects=none"));
    // Password is written with a capital to show that masking does not depend on lower case. The
    // method is no secret and must stay readable.
    kmb::ccProcessRequest secret(
        "GET", "/x",
        Query({{"Password", "hunter2"}, {"pin", "1234"}, {"token", "t0k3n"}, {"method", "read"}}),
        nullptr, 0);
    const std::string masked = secret.ToString("");
    EXPECT_EQ(std::string::npos, masked.find("hunter2"));
    EXPECT_EQ(std::string::npos, masked.find("1234"));
    EXPECT_EQ(std::string::npos, masked.find("t0k3n"));
    EXPECT_NE(std::string::npos, masked.find("read"));
}

TEST(Registry, ClassesAreKnownByName) {
    // Has to come first: the lookups below rely on the classes being registered.
    kmb::kmbInit();
    for (const char* name :
         {"ccProcessRequest", "ccProcessResponse", "ccKmbReflectionEntry", "ccKmbNode"}) {
        fwk::ISerialize* object = fwk::cObjectFactory::CreateObject(name);
        ASSERT_NE(nullptr, object) << name;
        EXPECT_EQ(name, object->TypeName());
        object->Release();
    }
    // An unknown name gives null instead of an error, so callers have to check the result.
    EXPECT_EQ(nullptr, fwk::cObjectFactory::CreateObject("ccKmbAuditEvent"));
    EXPECT_EQ(nullptr, kmb::KmbObjectFactory("Time "));
}

TEST(ReflectionEntry, XmlForm) {
    kmb::ccKmbReflectionEntry entry("method", "status", "HAN Status");
    xmlNode* node = xmlNewNode(nullptr, BAD_CAST "x");
    // Works on the node it is given: with no name passed, the node x is renamed to the default
    // element.
    ASSERT_TRUE(entry.Serialize(node, nullptr));
    // libxml2 keeps names as unsigned characters, so the cast is needed to compare them as a C
    // string.
    EXPECT_STREQ("reflection", reinterpret_cast<const char*>(node->name));
    xmlFreeNode(node);
}

} // namespace
