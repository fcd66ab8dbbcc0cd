// The generic answer: its byte form through the object factory, the object it holds
// and readers that meet bad input.
#include "fwk/GC.h"
#include "fwk/cObjectFactory.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"
#include "fwktest/Bytes.h"
#include "syskit/ccResponse.h"

#include <gtest/gtest.h>

namespace {

using fwktest::FromHex;
using fwktest::HexOf;

class Response : public testing::Test {
protected:
    // Runs after the test body's locals are gone, so a response on the stack no longer counts; a
    // forgotten Release shows as a higher count.
    void TearDown() override { EXPECT_EQ(fwk::GC::Count(), m_before) << "objects left enrolled"; }

    // Writes the response type-tagged and reads it back as a new object.
    static sysk::ccResponse* RoundTrip(const sysk::ccResponse& response) {
        fwk::cSerializeBuffer buffer;
        EXPECT_TRUE(fwk::cObjectFactory::Serialize(response, buffer));
        // The cast gives null for an object of another type, so callers check before use; the new
        // object is theirs to Release.
        return dynamic_cast<sysk::ccResponse*>(fwk::cObjectFactory::Deserialize(buffer));
    }

    // Taken when the fixture is built, before the body runs, so objects enrolled earlier are not
    // charged to this test.
    std::size_t m_before = fwk::GC::Count();
};

TEST_F(Response, ByteFormWithoutObject) {
    sysk::ccResponse response(false, 0, "no");
    // The 02 00 00 00 is the length of the indication, low byte first, with 6E 6F for "no" after
    // it; the final 00 is the flag saying that no object follows.
    EXPECT_EQ(HexOf(response), "01 00 01 00 00 01 00 00 00 01 00 02 00 00 00 6E 6F 01 00 00");
    sysk::ccResponse* back = RoundTrip(response);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->GetSuccess());
    EXPECT_EQ(back->GetIndic(), "no");
    EXPECT_EQ(back->GetObject<fwk::ISerialize>(), nullptr);
    // Comparing bytes also covers the code, which no getter reads here.
    EXPECT_EQ(HexOf(*back), HexOf(response));
    back->Release();
}

TEST_F(Response, CarriesItsObjectAcrossTheBytes) {
    auto* response = new sysk::ccResponse(true, 7, "");
    response->AssignObject(new fwk::s_string("user"));
    sysk::ccResponse* back = RoundTrip(*response);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->GetSuccess());
    ASSERT_NE(back->GetObject<fwk::s_string>(), nullptr);
    EXPECT_EQ(back->GetObject<fwk::s_string>()->str(), "user");
    EXPECT_EQ(back->GetObject<fwk::s_data>(), nullptr);
    EXPECT_EQ(HexOf(*back), HexOf(*response));
    EXPECT_EQ(back->ToString("SI"), "success=true, code=7, indic=, object=user");
    EXPECT_EQ(back->ToString(""), "typeinfo=ccResponse, success=true, code=7, indic=, object=user");
    back->Release();
    response->Release();
}

// The string starts with one reference, the test's own. Sharing makes it 2 and sharing null drops
// it to 1; sharing again and then assigning another object goes through 2 back to 1, which the
// test releases itself.
TEST_F(Response, ShareKeepsTheGiversReferenceAssignTakesIt) {
    auto* shared = new fwk::s_string("kept");
    {
        sysk::ccResponse response(true, 0, "");
        response.ShareObject(shared);
        EXPECT_EQ(shared->GetRefCount(), 2);
        response.ShareObject(nullptr);
        EXPECT_EQ(shared->GetRefCount(), 1);
        EXPECT_EQ(response.GetObject<fwk::s_string>(), nullptr);
        response.ShareObject(shared);
        response.AssignObject(new fwk::s_data());
        EXPECT_EQ(shared->GetRefCount(), 1);
    }
    shared->Release();
}

struct BadCase {
    const char* name;
    const char* hex;
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

class ResponseReader : public testing::TestWithParam<BadCase> {};

TEST_P(ResponseReader, RefusesAndHoldsNoObject) {
    // The inner scope destroys the response before the second count, so an object created and then
    // lost by the failing read would show.
    const std::size_t before = fwk::GC::Count();
    {
        sysk::ccResponse response;
        fwk::cSerializeBuffer buffer = FromHex(GetParam().hex);
        EXPECT_FALSE(response.Deserialize(buffer));
        EXPECT_EQ(response.GetObject<fwk::ISerialize>(), nullptr);
    }
    EXPECT_EQ(fwk::GC::Count(), before);
}

// Apart from the empty input, the failures move deeper into the form: the version, the indication
// (length 5 with one byte present), the object flag, then the object itself.
const BadCase kBadCases[] = {
    {"version_2", "02 00 01 00 01 01 00 00 00 01 00 00 00 00 00 01 00 00"},
    {"empty", ""},
    {"cut_in_indication", "01 00 01 00 01 01 00 00 00 01 00 05 00 00 00 61"},
    {"object_flag_missing", "01 00 01 00 01 01 00 00 00 01 00 00 00 00 00"},
    // The flag promises an object but none follows.
    {"object_missing", "01 00 01 00 01 01 00 00 00 01 00 00 00 00 00 01 00 01"},
    // An object of a type no library registered ("zz").
    {"object_unknown", "01 00 01 00 01 01 00 00 00 01 00 00 00 00 00 01 00 01 "
                       "01 00 02 00 00 00 7A 7A 00 00 00 00"},
    // A string object whose own length runs past its tagged bytes.
    {"object_bad", "01 00 01 00 01 01 00 00 00 01 00 00 00 00 00 01 00 01 "
                   "01 00 08 00 00 00 73 5F 73 74 72 69 6E 67 06 00 00 00 01 00 09 00 00 00"},
};

INSTANTIATE_TEST_SUITE_P(BadBytes, ResponseReader, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& info) {
                             // googletest accepts only letters, digits and underscores here, and
                             // the names must be unique.
                             return info.param.name;
                         });

} // namespace
