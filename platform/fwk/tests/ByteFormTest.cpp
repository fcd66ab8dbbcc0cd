// Byte forms of the framework value types: widths, byte order, the version rule and
// readers that meet short input.
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTime.h"
#include "fwk/s_basic_enum.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_list_string.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"
#include "fwk/s_uuid.h"
#include "fwktest/Bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using fwktest::FromHex;
using fwktest::HexOf;

// Blue is 258, hex 0102, so its bytes 02 01 00 00 show both the byte order and that the value does
// not have to fit in one byte.
enum class Colour { Red = 1, Blue = 258 };
template <> const char* const fwk::s_basic_enum_TypeTrait<Colour>::typeTrait = "Colour";

namespace {

using Factory = std::function<std::unique_ptr<fwk::ISerialize>()>;

// hex must be written exactly as HexOf prints it, because the tests compare the two as text. It
// must also open with a two-byte version such as "01 00", since two tests cut those five
// characters off.
struct ByteCase {
    // Also the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Factory make;  // the object written
    Factory blank; // a default object of the same type to read into
    const char* hex;
};

void PrintTo(const ByteCase& c, std::ostream* out) { *out << c.name; }

// Hides T behind ISerialize so that one table can hold every value type. The lambda owns a copy of
// value, so each make() gives a new object and no test sees another's changes. T has to be
// copyable and default constructible.
template <typename T> ByteCase Case(const char* name, T value, const char* hex) {
    return {name, [value] { return std::unique_ptr<fwk::ISerialize>(new T(value)); },
            [] { return std::unique_ptr<fwk::ISerialize>(new T()); }, hex};
}

// The keys go in as b, a, ab, while the expected row lists a, ab, b. The bytes therefore show key
// order and not the order of insertion.
fwk::s_map_string_string MapBAAB() {
    fwk::s_map_string_string map;
    map.SetAt(std::string("b"), std::string("2"));
    map.SetAt(std::string("a"), std::string("1"));
    map.SetAt(std::string("ab"), std::string(""));
    return map;
}

fwk::s_list_string ListOf(std::initializer_list<const char*> texts) {
    fwk::s_list_string list;
    for (const char* text : texts) {
        list.push_back(fwk::s_string(text));
    }
    return list;
}

// Nested values carry their own version. In list_of_two the first 01 00 is the list's version, 01
// 00 02 00 is the count in the same form as the uint16 row, and each string follows with version,
// four-byte length and text. The port 3521 is hex 0DC1, written 01 00 C1 0D.
const ByteCase kByteCases[] = {
    Case("bool_true", fwk::s_bool(true), "01 00 01"),
    Case("bool_false", fwk::s_bool(false), "01 00 00"),
    Case("int8_minus_one", fwk::s_basic_int<signed char>(-1), "01 00 FF"),
    Case("uint8", fwk::s_basic_int<unsigned char>(200), "01 00 C8"),
    Case("int16", fwk::s_basic_int<short>(-2), "01 00 FE FF"),
    Case("uint16_little_endian", fwk::s_basic_int<unsigned short>(0x1234), "01 00 34 12"),
    Case("int32", fwk::s_basic_int<int>(0x01020304), "01 00 04 03 02 01"),
    Case("uint32", fwk::s_basic_int<unsigned int>(0xFFFFFFFEu), "01 00 FE FF FF FF"),
    Case("int64", fwk::s_basic_int<long long>(-1LL), "01 00 FF FF FF FF FF FF FF FF"),
    Case("uint64", fwk::s_basic_int<unsigned long long>(0x0102030405060708ULL), "01 00 08 07 06 05 04 03 02 01"),
    Case("enum_is_its_int", fwk::s_basic_enum<Colour>(Colour::Blue), "01 00 02 01 00 00"),
    Case("string", fwk::s_string("ab"), "01 00 02 00 00 00 61 62"),
    Case("string_empty", fwk::s_string(""), "01 00 00 00 00 00"),
    Case("data", fwk::s_data(fwk::cData("\x01\xFF", 2)), "01 00 02 00 00 00 01 FF"),
    Case("socket_addr", fwk::s_socket_addr("127.0.0.1", 3521),
         "01 00 01 00 09 00 00 00 31 32 37 2E 30 2E 30 2E 31 01 00 C1 0D"),
    Case("time", fwk::cTime::FromMilliSeconds(1000), "01 00 E8 03 00 00 00 00 00 00"),
    Case("empty_list", fwk::s_list_string(), "01 00 01 00 00 00"),
    Case("list_of_two", ListOf({"x", ""}), "01 00 01 00 02 00 01 00 01 00 00 00 78 01 00 00 00 00 00"),
    Case("map_in_key_order", MapBAAB(),
         "01 00 01 00 03 00 "
         "01 00 01 00 00 00 61 01 00 01 00 00 00 31 "
         "01 00 02 00 00 00 61 62 01 00 00 00 00 00 "
         "01 00 01 00 00 00 62 01 00 01 00 00 00 32"),
};

class ByteForm : public testing::TestWithParam<ByteCase> {};

// The bytes are read into a blank object, so a match cannot come from the value that was written.
// Writing it out again compares the two without needing an equality operator on each type.
TEST_P(ByteForm, WritesExactBytesAndReadsThemBack) {
    const ByteCase& c = GetParam();
    EXPECT_EQ(HexOf(*c.make()), c.hex);

    auto read = c.blank();
    fwk::cSerializeBuffer buffer = FromHex(c.hex);
    ASSERT_TRUE(read->Deserialize(buffer));
    // Nothing may be left over, or a value nested in a larger form would leave the next reader at
    // the wrong place.
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_EQ(HexOf(*read), c.hex);
}

TEST_P(ByteForm, AcceptsAVersionWhoseLowByteMatches) {
    const ByteCase& c = GetParam();
    // hex + 5 skips "01 00" but keeps the space after it, so bool_true becomes "01 7F 01". Only
    // the outermost version changes; nested ones stay 01 00.
    fwk::cSerializeBuffer buffer = FromHex(std::string("01 7F") + (c.hex + 5));
    EXPECT_TRUE(c.blank()->Deserialize(buffer));
}

TEST_P(ByteForm, RefusesAnotherVersionAndKeepsItsValue) {
    const ByteCase& c = GetParam();
    // Starts from the filled object and not a blank one, so a reader that cleared its value before
    // refusing would be noticed.
    auto read = c.make();
    const std::string before = HexOf(*read);
    // The low byte is 2 and the high byte 1, so a reader that checked the wrong byte would accept
    // this.
    fwk::cSerializeBuffer buffer = FromHex(std::string("02 01") + (c.hex + 5));
    EXPECT_FALSE(read->Deserialize(buffer));
    EXPECT_EQ(HexOf(*read), before);
}

// Tries every shorter prefix, from no bytes to one less than the whole. The result is ignored
// because lists and maps may return true on short input; what counts is that the position stays
// within the bytes given.
TEST_P(ByteForm, NeverReadsPastTheEnd) {
    const ByteCase& c = GetParam();
    const fwk::cSerializeBuffer whole = FromHex(c.hex);
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        fwk::cSerializeBuffer truncated(whole.Data(), size);
        c.blank()->Deserialize(truncated);
        EXPECT_LE(truncated.Position(), size);
    }
}

INSTANTIATE_TEST_SUITE_P(ValueTypes, ByteForm, testing::ValuesIn(kByteCases),
                         [](const testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

TEST(ByteFormReaders, ScalarsFailOnShortInput) {
    fwk::s_basic_int<int> value(7);
    // The version is whole but only two of the four value bytes follow. The 7 must survive, so a
    // partial read may not reach the value.
    fwk::cSerializeBuffer buffer = FromHex("01 00 01 02");
    EXPECT_FALSE(value.Deserialize(buffer));
    EXPECT_EQ(static_cast<int>(value), 7);
}

TEST(ByteFormReaders, StringLengthBeyondTheBytesFailsWithoutAllocating) {
    fwk::s_string text("kept");
    // The length is FFFFFFFF, 4294967295 bytes, with one byte behind it. It has to be checked
    // against what remains before the old text is touched.
    fwk::cSerializeBuffer buffer = FromHex("01 00 FF FF FF FF 61");
    EXPECT_FALSE(text.Deserialize(buffer));
    EXPECT_EQ(text.str(), "kept");
}

TEST(ByteFormReaders, ListAndMapReadersReplaceTheirContent) {
    fwk::s_list_string list = ListOf({"old", "older"});
    fwk::cSerializeBuffer listBytes = FromHex(HexOf(ListOf({"new"})));
    ASSERT_TRUE(list.Deserialize(listBytes));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().str(), "new");

    fwk::s_map_string_string map = MapBAAB();
    // A count of zero is a complete map, and reading it must still drop the three entries already
    // there.
    fwk::cSerializeBuffer mapBytes = FromHex("01 00 01 00 00 00");
    ASSERT_TRUE(map.Deserialize(mapBytes));
    EXPECT_EQ(map.Count(), 0u);
}

// Both elements have the key "a", with values "1" and "2". Count() can therefore be lower than the
// count in the bytes.
TEST(ByteFormReaders, MapKeepsTheLastValueOfARepeatedKey) {
    fwk::s_map_string_string map;
    fwk::cSerializeBuffer buffer = FromHex("01 00 01 00 02 00 "
                                           "01 00 01 00 00 00 61 01 00 01 00 00 00 31 "
                                           "01 00 01 00 00 00 61 01 00 01 00 00 00 32");
    ASSERT_TRUE(map.Deserialize(buffer));
    ASSERT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.begin()->second.str(), "2");
}

TEST(ByteFormReaders, ListWhoseBytesEndEarlyKeepsWhatWasRead) {
    fwk::s_list_string list;
    // Count 3, one whole element, then nothing.
    fwk::cSerializeBuffer buffer = FromHex("01 00 01 00 03 00 01 00 01 00 00 00 78");
    // Unlike a scalar, a list returns true here, so success does not prove that the announced
    // number of elements arrived.
    EXPECT_TRUE(list.Deserialize(buffer));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().str(), "x");
}

TEST(ByteFormReaders, LargeCountsMakeNoElementsTheBytesDoNotHold) {
    // The count says 65535; the byte left reads as no element.
    fwk::s_list_string list;
    fwk::cSerializeBuffer listBytes = FromHex("01 00 01 00 FF FF 00");
    EXPECT_TRUE(list.Deserialize(listBytes));
    EXPECT_EQ(list.size(), 0u);

    fwk::s_map_string_string map;
    fwk::cSerializeBuffer mapBytes = FromHex("01 00 01 00 FF FF 00");
    EXPECT_TRUE(map.Deserialize(mapBytes));
    EXPECT_EQ(map.Count(), 0u);

    // Elements of the wrong version: the first is kept as far as it read, then the
    // read stops instead of walking the rest of the count.
    fwk::cSerializeBuffer badElements = FromHex("01 00 01 00 FF FF 02 00 02 00 02 00 02 00");
    EXPECT_TRUE(list.Deserialize(badElements));
    // The single byte above made no element. Here a whole version is present, so one element is
    // made even though that version is refused.
    EXPECT_EQ(list.size(), 1u);
}

// A view reads the bytes where they lie; a write makes them its own first, leaving
// the bytes it viewed as they were.
TEST(ByteFormReaders, AViewReadsInPlaceAndCopiesOnlyToWrite) {
    // The view points into this array until its first write, so the array has to outlive it.
    const unsigned char bytes[] = {1, 0, 0, 0, 2};
    fwk::cSerializeBuffer view = fwk::cSerializeBuffer::View(bytes, sizeof bytes);
    EXPECT_EQ(view.Data(), bytes);
    std::uint32_t first = 0;
    ASSERT_TRUE(view.ReadInt(first));
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(view.Remaining(), 1u);

    // The write goes to the end and not to the read position: size grows from 5 to 6 and the
    // unread bytes from 1 to 2.
    ASSERT_TRUE(view.WriteInt(std::uint8_t{3}));
    EXPECT_NE(view.Data(), bytes);
    EXPECT_EQ(view.Size(), sizeof bytes + 1);
    EXPECT_EQ(view.Remaining(), 2u);
    ASSERT_TRUE(view.WriteIntAt(0, 7));
    EXPECT_EQ(view.Data()[0], 7);
    EXPECT_EQ(bytes[0], 1);
}

TEST(ByteFormWriters, RefuseAListTheCountCannotCarry) {
    fwk::s_list_string list;
    // The count travels in two bytes, so a longer list cannot be described. The refusal must leave
    // the buffer empty, with no version or partial list in it.
    list.resize(fwk::s_list_string::MaxElements + 1);
    fwk::cSerializeBuffer buffer;
    EXPECT_FALSE(list.Serialize(buffer));
    EXPECT_EQ(buffer.Size(), 0u);
}

TEST(Uuid, FreshIdsDifferAndTheirTextReadsBack) {
    const fwk::s_uuid a = fwk::s_uuid::Create();
    const fwk::s_uuid b = fwk::s_uuid::Create();
    EXPECT_TRUE(a.IsValid());
    EXPECT_NE(a, b);
    EXPECT_FALSE(fwk::s_uuid().IsValid());

    const std::string text = a.ToString("");
    ASSERT_EQ(text.size(), 36u);
    // In the 8-4-4-4-12 layout index 14 opens the third group, which holds the version digit; 4
    // marks a random id.
    EXPECT_EQ(text[14], '4');
    fwk::s_uuid parsed;
    ASSERT_TRUE(parsed.FromString(text));
    EXPECT_EQ(parsed, a);

    fwk::s_uuid cycled;
    // A fresh id has no fixed bytes to compare with, so its byte form is checked by a round trip.
    fwk::cSerializeBuffer buffer = FromHex(HexOf(a));
    ASSERT_TRUE(cycled.Deserialize(buffer));
    EXPECT_EQ(cycled, a);
}

TEST(Uuid, RefusesMalformedText) {
    fwk::s_uuid id = fwk::s_uuid::Create();
    const fwk::s_uuid before = id;
    // Besides the empty and the short text, each has the right length of 36 and one kind of error:
    // no hyphens, a last digit that is not hexadecimal, an underscore for a hyphen.
    for (const char* text : {"", "not-a-uuid", "0123456789abcdef0123456789abcdef0123",
                             "01234567-89ab-cdef-0123-456789abcdeg", "01234567_89ab-cdef-0123-456789abcdef"}) {
        EXPECT_FALSE(id.FromString(text)) << text;
    }
    EXPECT_EQ(id, before);
}

TEST(SocketAddr, ParsesAndValidates) {
    fwk::s_socket_addr address;
    ASSERT_TRUE(address.InitFromString("127.0.0.1:3521"));
    EXPECT_EQ(address.GetAddress(), "127.0.0.1");
    EXPECT_EQ(address.GetPort(), 3521);
    EXPECT_TRUE(address.IsValid());
    EXPECT_EQ(address.ToString(""), "127.0.0.1");
    EXPECT_EQ(address.ToString("full"), "127.0.0.1:3521");

    // 70000 does not fit a 16-bit port; cut to 16 bits it would pass as 4464.
    EXPECT_FALSE(address.InitFromString("127.0.0.1:70000"));
    EXPECT_FALSE(address.InitFromString("127.0.0.1:x"));
    // Well formed and with a port, yet not valid, so IsValid asks for more than correct syntax.
    EXPECT_FALSE(fwk::s_socket_addr("0.0.0.0", 1).IsValid());
    EXPECT_FALSE(fwk::s_socket_addr("", 0).IsValid());
    EXPECT_FALSE(fwk::s_socket_addr("300.1.1.1", 0).IsValid());
}

} // namespace
