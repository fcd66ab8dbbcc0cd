// The HAN session profile: its version 2 byte form, the older version 1 form it
// still reads, the version rule and its text form.
#include "fwk/GC.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"
#include "fwktest/Bytes.h"
#include "fwktest/TraceCapture.h"
#include "homeio/ccHanProfile.h"
#include "homeio/homeio.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

using fwktest::FromHex;
using fwktest::HexOf;

namespace {

// The bytes of a string field come from the string type itself, so the cases below fix the
// profile's layout and not that of its strings.
std::string Str(const std::string& text) {
    return HexOf(fwk::s_string(text));
}

// Puts one space between parts and none in front: "02 00" and "01" give "02 00 01", the spacing
// HexOf also uses.
std::string Join(std::initializer_list<std::string> parts) {
    std::string hex;
    for (const std::string& part : parts) {
        hex += (hex.empty() ? "" : " ") + part;
    }
    return hex;
}

// Gives values that differ from those of a new profile, enable included, so a field that is
// skipped or reset shows up. The caller owns the reference and must release it.
homeIO::ccHanProfile* FilledProfile() {
    auto* profile = new homeIO::ccHanProfile();
    profile->SetId("han-1");
    profile->SetDescription("consumer access");
    profile->SetProtocol("kmb");
    profile->SetEnable(false);
    profile->SetPort(3508);
    profile->SetIp4Address(fwk::s_socket_addr("192.0.2.5", 443));
    profile->SetWanId("wan-2");
    return profile;
}

// Compares the number of enrolled objects before and after a test, so a profile or copy that is
// not released fails the test that made it.
class LeakCheck : public testing::Test {
protected:
    void SetUp() override { homeIO::homeioInit(); }
    void TearDown() override {
        homeIO::homeioDeinit();
        EXPECT_EQ(fwk::GC::Count(), m_before) << "objects left enrolled";
    }
    // Taken when the fixture is constructed, which is before SetUp and the test body.
    std::size_t m_before = fwk::GC::Count();
};

// The function makes a new profile on each call, because each test releases the one it gets.
struct ByteCase {
    const char* name;
    std::function<homeIO::ccHanProfile*()> make;
    std::string hex;
};

void PrintTo(const ByteCase& c, std::ostream* out) {
    *out << c.name;
}

// The port shows the byte order: B4 0D is 0x0DB4, low byte first, which is 3508. In the enable
// field the last byte is the value, 01 for true and 00 for false. The table is filled before main
// runs, so before homeioInit.
const ByteCase kByteCases[] = {
    {"default", [] { return new homeIO::ccHanProfile(); },
     Join({"02 00", Str(""), Str(""), Str(""), "01 00 01", "01 00 00 00",
           HexOf(fwk::s_socket_addr("", 0)), Str("")})},
    {"filled", FilledProfile,
     Join({"02 00", Str("han-1"), Str("consumer access"), Str("kmb"), "01 00 00", "01 00 B4 0D",
           HexOf(fwk::s_socket_addr("192.0.2.5", 443)), Str("wan-2")})},
};

// LeakCheck already derives from testing::Test, so the parameter comes from the plain interface;
// TestWithParam would bring in a second Test base.
class HanProfileBytes : public LeakCheck, public testing::WithParamInterface<ByteCase> {};

TEST_P(HanProfileBytes, WritesVersionTwoAndRebuildsByTypeName) {
    homeIO::ccHanProfile* profile = GetParam().make();
    EXPECT_EQ(HexOf(*profile), GetParam().hex);

    fwk::cSerializeBuffer tagged;
    ASSERT_TRUE(fwk::cObjectFactory::Serialize(*profile, tagged));
    // The factory is given the buffer alone, so the type to create must come from the bytes. The
    // caller has to release the copy.
    fwk::ISerialize* copy = fwk::cObjectFactory::Deserialize(tagged);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->TypeName(), "ccHanProfile");
    EXPECT_TRUE(fwk::GC::Contains(copy));
    EXPECT_EQ(HexOf(*copy), GetParam().hex);
    EXPECT_EQ(copy->ToString(""), profile->ToString(""));
    copy->Release();
    profile->Release();
}

TEST_P(HanProfileBytes, ShortInputIsRefused) {
    const fwk::cSerializeBuffer whole = FromHex(GetParam().hex);
    // Tries each length short of the whole. Sizes 0 and 1 cut into the version header, and the
    // largest lacks just the last byte.
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        fwk::cSerializeBuffer truncated(whole.Data(), size);
        // A new profile for each length, since a read that fails late has already changed the
        // earlier fields.
        homeIO::ccHanProfile profile;
        EXPECT_FALSE(profile.Deserialize(truncated)) << size << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, HanProfileBytes, testing::ValuesIn(kByteCases),
                         [](const testing::TestParamInfo<ByteCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, which limits the names in the table.
                             return info.param.name;
                         });

using HanProfileVersions = LeakCheck;

TEST_F(HanProfileVersions, VersionOneFormKeepsTheFieldsItLacks) {
    // Version 1 is id, protocol, enable, port; 257 has the same low byte.
    for (const char* header : {"01 00", "01 01"}) {
        // Starts from a filled profile so that a kept field can be told from one reset to its
        // default.
        homeIO::ccHanProfile* profile = FilledProfile();
        // The values differ from the filled ones: enable turns from false to true, and port 50 00
        // is 0x0050, or 80.
        fwk::cSerializeBuffer bytes =
            FromHex(Join({header, Str("han-9"), Str("cosem"), "01 00 01", "01 00 50 00"}));
        ASSERT_TRUE(profile->Deserialize(bytes)) << header;
        // Nothing may be left over, which shows that the short field list took exactly the bytes
        // of this form.
        EXPECT_EQ(bytes.Remaining(), 0u);
        EXPECT_EQ(profile->GetId(), "han-9");
        EXPECT_TRUE(profile->GetEnable());
        EXPECT_EQ(profile->GetPort(), 80);
        EXPECT_EQ(profile->GetDescription(), "consumer access");
        EXPECT_EQ(profile->GetIp4Address(), fwk::s_socket_addr("192.0.2.5", 443));
        EXPECT_EQ(profile->GetWanId(), "wan-2");
        EXPECT_NE(profile->ToString("").find("protocol=cosem,"), std::string::npos);
        profile->Release();
    }
}

// Keeping old values is only for fields that version 1 does not have; one of its own fields cut
// short makes the read fail.
TEST_F(HanProfileVersions, ShortVersionOneFormIsRefused) {
    const fwk::cSerializeBuffer whole =
        FromHex(Join({"01 00", Str("han-9"), Str("cosem"), "01 00 01", "01 00 50 00"}));
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        fwk::cSerializeBuffer truncated(whole.Data(), size);
        homeIO::ccHanProfile profile;
        EXPECT_FALSE(profile.Deserialize(truncated)) << size << " bytes";
    }
}

TEST_F(HanProfileVersions, HeaderWithTwoInItsLowByteIsTheCurrentForm) {
    homeIO::ccHanProfile* source = FilledProfile();
    const std::string hex = HexOf(*source);
    // The first five characters are "02 00"; the rest starts with a space, so the new header joins
    // on cleanly. 02 01 is 0x0102, or 258, whose low byte is 2.
    fwk::cSerializeBuffer bytes = FromHex("02 01" + hex.substr(5));
    homeIO::ccHanProfile profile;
    EXPECT_TRUE(profile.Deserialize(bytes));
    // Writing puts 02 00 back, so the high byte that was read is not kept.
    EXPECT_EQ(HexOf(profile), hex);
    source->Release();
}

TEST_F(HanProfileVersions, OtherVersionsAreTracedAndChangeNothing) {
    // The number is the low byte as the trace prints it: 03 01 is 0x0103, or 259, and 259 & 0xFF
    // is 3. FF 00 is 255 and must not pass for a negative version, which would leave no trace.
    struct Refused {
        const char* header;
        const char* number;
    };
    for (const Refused& refused : {Refused{"03 00", "3"}, Refused{"00 00", "0"},
                                   Refused{"FF 00", "255"}, Refused{"03 01", "3"}}) {
        homeIO::ccHanProfile* profile = FilledProfile();
        const std::string before = HexOf(*profile);
        // A complete version 2 body follows the header, so the header alone can be the cause of
        // the refusal.
        fwk::cSerializeBuffer bytes = FromHex(refused.header + before.substr(5));
        fwktest::TraceCapture traces;
        EXPECT_FALSE(profile->Deserialize(bytes)) << refused.header;
        // The version is judged before any field is read, so no field may differ.
        EXPECT_EQ(HexOf(*profile), before);
        ASSERT_EQ(traces.Entries().size(), 1u);
        const fwk::cTraceEntry& trace = traces.Entries()[0];
        EXPECT_EQ(trace.module, "HOMEIO");
        EXPECT_EQ(trace.id, "001");
        EXPECT_EQ(trace.level, 1);
        EXPECT_EQ(trace.text,
                  std::string("ccHanProfile::Deserialize invalid version ") + refused.number);
        EXPECT_EQ(trace.file, "ccHanProfile.cpp");
        profile->Release();
    }
}

struct TextCase {
    const char* name;
    std::function<homeIO::ccHanProfile*()> make;
    const char* format;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// The format word shows in two fields: "full" adds the port to the address, and "hex" prints port
// 3508 as 0x0DB4. The other fields read the same under each word used here.
const TextCase kTextCases[] = {
    {"default", [] { return new homeIO::ccHanProfile(); }, "",
     "typeinfo=ccHanProfile, id=, description=, protocol=, enable=true, port=0, ip4_address=, "
     "wanId="},
    // There is one form only: "SI" gives it too.
    {"filled_short_word", FilledProfile, "SI",
     "typeinfo=ccHanProfile, id=han-1, description=consumer access, protocol=kmb, enable=false, "
     "port=3508, ip4_address=192.0.2.5, wanId=wan-2"},
    // Every field takes the format word that came in.
    {"filled_full", FilledProfile, "full",
     "typeinfo=ccHanProfile, id=han-1, description=consumer access, protocol=kmb, enable=false, "
     "port=3508, ip4_address=192.0.2.5:443, wanId=wan-2"},
    {"filled_hex", FilledProfile, "hex",
     "typeinfo=ccHanProfile, id=han-1, description=consumer access, protocol=kmb, enable=false, "
     "port=0x0DB4, ip4_address=192.0.2.5, wanId=wan-2"},
};

class HanProfileText : public testing::TestWithParam<TextCase> {};

TEST_P(HanProfileText, GivesTheExpectedText) {
    homeIO::ccHanProfile* profile = GetParam().make();
    EXPECT_EQ(profile->ToString(GetParam().format), GetParam().text);
    profile->Release();
}

INSTANTIATE_TEST_SUITE_P(Profiles, HanProfileText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             return info.param.name;
                         });

} // namespace
