// Byte forms of the network payloads through the object factory: field order,
// the version rule, short input and what does not fit the 16-bit counts.
#include "LinkSamples.h"
#include "fwk/GC.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_list_string.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"
#include "fwktest/Bytes.h"
#include "fwktest/TraceCapture.h"
#include "linkio/ccNetEthernetInterface.h"
#include "linkio/ccNetFirewallPort.h"
#include "linkio/ccNetInterfaceStatus.h"
#include "linkio/ccNetMobileInterface.h"
#include "linkio/linkio.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using fwktest::FromHex;
using fwktest::Hex;
using fwktest::HexOf;

namespace {

// Expected bytes come from the value type's own writer, so these cases test the payload's layout
// and not the encoding of a text.
std::string Str(const std::string& text) {
    return HexOf(fwk::s_string(text));
}
std::string Addr(const std::string& address, unsigned short port = 0) {
    return HexOf(fwk::s_socket_addr(address, port));
}

// A space goes only between parts, so the joined text has the same spacing as HexOf gives and can
// be compared as a plain string.
std::string Join(std::initializer_list<std::string> parts) {
    std::string hex;
    for (const std::string& part : parts) {
        hex += (hex.empty() ? "" : " ") + part;
    }
    return hex;
}

// Counts bytes, not characters: "01 00" is 2.
std::size_t ByteCount(const std::string& hex) {
    return FromHex(hex).Size();
}

// One payload with the bytes it must write. Each call of make hands out a new object, which the
// calling test has to Release. The lenientTail must be the closing part of hex, since its length
// is subtracted from the whole.
struct ByteCase {
    const char* name;
    const char* typeName;
    std::function<fwk::ISerialize*()> make;
    std::string hex;
    // A trailing list or map reads what is there once its header is read, so only
    // prefixes that cut the fields before it must fail.
    std::string lenientTail;
};

// gtest finds this by the parameter's type, so it has to stay in the namespace of ByteCase; a
// failure then shows the case name instead of raw memory.
void PrintTo(const ByteCase& c, std::ostream* out) {
    *out << c.name;
}

fwk::s_list_string Servers(std::initializer_list<const char*> names) {
    fwk::s_list_string list;
    for (const char* name : names) {
        list.push_back(fwk::s_string(name));
    }
    return list;
}

// Every hex starts with the two version bytes, which the version tests cut off and replace. The
// firewall_port row is spelled out in full: 01 00 is the payload's version, 01 00 03 00 00 00 6C
// 61 6E is "lan" with its own version and length 3, and B4 0D is port 3508, or 0x0DB4, low byte
// first.
const ByteCase kByteCases[] = {
    {"ethernet_default", "ccNetEthernetInterface",
     [] { return new linkIO::ccNetEthernetInterface(); },
     Join({"01 00", Str(""), Str(""), Str(""), Addr(""), Addr(""), Addr(""), Addr(""), Addr("")}),
     ""},
    {"ethernet_filled", "ccNetEthernetInterface", [] { return linktest::FilledEthernet(); },
     Join({"01 00", Str("lan"), Str("eth0"), Str("static"), Addr("192.0.2.10"),
           Addr("255.255.255.0"), Addr("192.0.2.1"), Addr("192.0.2.53", 53), Addr("")}),
     ""},
    {"mobile_default", "ccNetMobileInterface", [] { return new linkIO::ccNetMobileInterface(); },
     Join({"01 00", Str(""), Str("3G"), Str(""), Str(""), Str(""), Str(""), "01 00 00 00 00 00",
           HexOf(fwk::s_list_string())}),
     HexOf(fwk::s_list_string())},
    {"mobile_filled", "ccNetMobileInterface", [] { return linktest::FilledMobile(); },
     Join({"01 00", Str("wwan"), Str("4G"), Str("apn.example"), Str("1234"), Str("box"),
           Str("secret"), "01 00 FF FF FF FF", HexOf(Servers({"192.0.2.7", "192.0.2.8"}))}),
     HexOf(Servers({"192.0.2.7", "192.0.2.8"}))},
    {"status_default", "ccNetInterfaceStatus", [] { return new linkIO::ccNetInterfaceStatus(); },
     Join({"01 00", Str(""), "01 00 00", Addr(""), HexOf(fwk::s_map_string_string())}),
     HexOf(fwk::s_map_string_string())},
    {"status_up", "ccNetInterfaceStatus", [] { return linktest::UpStatus(); },
     Join({"01 00", Str("wan"), "01 00 01", Addr("192.0.2.20"), HexOf(linktest::Stats())}),
     HexOf(linktest::Stats())},
    {"firewall_port", "ccNetFirewallPort", [] { return linktest::FirewallPort(); },
     "01 00 01 00 03 00 00 00 6C 61 6E 01 00 B4 0D 01 00 03 00 00 00 74 63 70", ""},
    {"firewall_port_default", "ccNetFirewallPort", [] { return new linkIO::ccNetFirewallPort(); },
     Join({"01 00", Str(""), "01 00 00 00", Str("")}), ""},
};

class LinkByteForm : public testing::TestWithParam<ByteCase> {
protected:
    void SetUp() override { linkIO::linkioInit(); }
    void TearDown() override {
        linkIO::linkioDeinit();
        EXPECT_EQ(fwk::GC::Count(), m_before) << "objects left enrolled";
    }
    // Taken when the fixture is constructed, before SetUp, so TearDown compares against the count
    // from before the test made any object.
    std::size_t m_before = fwk::GC::Count();
};

TEST_P(LinkByteForm, WritesFieldsInOrderAndRebuildsByTypeName) {
    const ByteCase& c = GetParam();
    fwk::ISerialize* object = c.make();
    EXPECT_EQ(object->TypeName(), c.typeName);
    EXPECT_EQ(HexOf(*object), c.hex);

    // The tagged form carries the type name, so the factory can rebuild the object without being
    // told its class.
    fwk::cSerializeBuffer tagged;
    ASSERT_TRUE(fwk::cObjectFactory::Serialize(*object, tagged));
    fwk::ISerialize* copy = fwk::cObjectFactory::Deserialize(tagged);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->TypeName(), c.typeName);
    EXPECT_TRUE(fwk::GC::Contains(copy));
    EXPECT_EQ(HexOf(*copy), c.hex);
    EXPECT_EQ(copy->ToString("SI"), object->ToString("SI"));
    EXPECT_EQ(tagged.Remaining(), 0u);
    copy->Release();
    object->Release();
}

TEST_P(LinkByteForm, HeaderWithOneInItsLowByteIsAccepted) {
    const ByteCase& c = GetParam();
    // The first five characters are "01 00"; cutting them keeps the space before the next byte.
    // The bytes 01 01 read as 0x0101, which is 257, and the low byte of 1 is enough.
    fwk::cSerializeBuffer bytes = FromHex("01 01" + c.hex.substr(5)); // version 257
    fwk::ISerialize* object = fwk::cObjectFactory::CreateObject(c.typeName);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->Deserialize(bytes));
    EXPECT_EQ(HexOf(*object), c.hex);
    object->Release();
}

TEST_P(LinkByteForm, OtherVersionIsTracedAndChangesNothing) {
    const ByteCase& c = GetParam();
    fwk::ISerialize* object = c.make();
    fwk::cSerializeBuffer bytes = FromHex("02 00" + c.hex.substr(5));
    fwktest::TraceCapture traces;
    // In the filled cases, a field touched before the version check would show in the bytes
    // compared below.
    EXPECT_FALSE(object->Deserialize(bytes));
    EXPECT_EQ(HexOf(*object), c.hex);
    ASSERT_EQ(traces.Entries().size(), 1u);
    const fwk::cTraceEntry& trace = traces.Entries()[0];
    EXPECT_EQ(trace.module, "LINKIO");
    EXPECT_EQ(trace.id, "103");
    EXPECT_EQ(trace.level, 1);
    EXPECT_EQ(trace.text, std::string(c.typeName) + "::Deserialize invalid version 2");
    EXPECT_EQ(trace.detail, "");
    EXPECT_EQ(trace.file, std::string(c.typeName) + ".cpp");
    object->Release();
}

TEST_P(LinkByteForm, ShortInputIsRefusedWithoutReadingPastIt) {
    const ByteCase& c = GetParam();
    const fwk::cSerializeBuffer whole = FromHex(c.hex);
    // Once the first two bytes of the tail are there the read may succeed, so longer cuts are left
    // out. The firewall_port case has 24 bytes and no tail, so sizes 0 to 23 must all fail.
    const std::size_t failsBelow =
        whole.Size() - (c.lenientTail.empty() ? 0 : ByteCount(c.lenientTail) - 2);
    for (std::size_t size = 0; size < failsBelow; ++size) {
        fwk::cSerializeBuffer truncated(whole.Data(), size);
        fwk::ISerialize* object = fwk::cObjectFactory::CreateObject(c.typeName);
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->Deserialize(truncated)) << size << " bytes";
        object->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Payloads, LinkByteForm, testing::ValuesIn(kByteCases),
                         [](const testing::TestParamInfo<ByteCase>& info) {
                             return info.param.name;
                         });

TEST(LinkByteFormEdges, ReadStoppedByShortInputKeepsWhatItRead) {
    // The form ends after the mode: the three texts are replaced, the addresses stay.
    fwk::cSerializeBuffer bytes = FromHex(Join({"01 00", Str("lan"), Str("eth0"), Str("static")}));
    linkIO::ccNetEthernetInterface target;
    target.SetLogicalName("old");
    target.SetIp4(fwk::s_socket_addr("192.0.2.99", 0));
    // False does not mean untouched: unlike a refused version, a read that runs short leaves a mix
    // of new and old fields.
    EXPECT_FALSE(target.Deserialize(bytes));
    EXPECT_EQ(target.GetLogicalName(), "lan");
    EXPECT_EQ(target.GetPhysicalInterface(), "eth0");
    EXPECT_EQ(target.GetMode(), "static");
    EXPECT_EQ(target.GetIp4(), fwk::s_socket_addr("192.0.2.99", 0));
    EXPECT_EQ(target.GetNetmask(), fwk::s_socket_addr("", 0));
}

TEST(LinkByteFormEdges, CountsBeyondSixteenBitsAreNotWritten) {
    linkIO::ccNetMobileInterface mobile;
    // 65536 is one more than a 16-bit count can hold; 65535 below is the largest that fits.
    mobile.SetIcmpServers(std::vector<std::string>(65536, "192.0.2.7"));
    fwk::cSerializeBuffer buffer;
    EXPECT_FALSE(mobile.Serialize(buffer));
    EXPECT_FALSE(fwk::cObjectFactory::Serialize(mobile, buffer));

    mobile.SetIcmpServers(std::vector<std::string>(65535, "192.0.2.7"));
    EXPECT_TRUE(fwk::cObjectFactory::Serialize(mobile, buffer));

    fwk::s_map_string_string stats;
    for (int i = 0; i < 65536; ++i) {
        // Each key is different, so the map really reaches 65536 entries.
        stats.SetAt(std::to_string(i), std::string());
    }
    linkIO::ccNetInterfaceStatus status;
    status.SetStats(stats);
    fwk::cSerializeBuffer statusBuffer;
    EXPECT_FALSE(fwk::cObjectFactory::Serialize(status, statusBuffer));
    // The factory leaves no partial object behind, although the map is the last field to be
    // written.
    EXPECT_EQ(statusBuffer.Size(), 0u);
}

} // namespace
