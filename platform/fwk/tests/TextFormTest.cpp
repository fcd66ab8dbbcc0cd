// Text forms of the framework value types.
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_list_string.h"
#include "fwk/s_map_string_string.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Compares the text of integers, booleans, maps and string lists under different format strings. A
// table row carries a function that builds its value and formats it, so values of unlike types can
// share one parameterized test. A separate test covers the integer wrapper's postfix operators and
// self-assignment.
struct TextCase {
    const char* name;
    std::function<std::string(const std::string&)> text;
    const char* format;
    const char* expected;
};

// Shows the row's name in failure output; the function member has no readable form.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

// Captures the plain number and wraps it when called, hiding T behind one function type so that
// all widths fit in the same table column.
template <typename T> std::function<std::string(const std::string&)> Int(T value) {
    return [value](const std::string& format) { return fwk::s_basic_int<T>(value).ToString(format); };
}

// Hex digits follow the width of the type, except that a signed char is widened to int first: -1
// gives FFFFFFFF, while a short gives FFFF. Padding counts the sign as a character and puts zeros
// ahead of it, so -5 at width 3 is "0-5". A width of 16 is honoured and 17 is ignored, and a
// number wider than asked is not cut.
const TextCase kTextCases[] = {
    {"uchar_hex", Int<unsigned char>(10), "hex", "0x0A"},
    {"uchar_hex2", Int<unsigned char>(10), "hex2", "0A"},
    {"uchar_plain", Int<unsigned char>(10), "", "10"},
    {"uchar_width_3", Int<unsigned char>(10), "03", "010"},
    {"uchar_unknown_width", Int<unsigned char>(10), "17", "10"},
    {"uchar_si", Int<unsigned char>(65), "SI", "65"},
    {"ushort_hex", Int<unsigned short>(255), "hex", "0x00FF"},
    {"uint_hex", Int<unsigned int>(255), "hex", "0x000000FF"},
    {"int_minus_one_hex2", Int<int>(-1), "hex2", "FFFFFFFF"},
    {"int_minus_one_plain", Int<int>(-1), "", "-1"},
    {"int_minus_five_width_3", Int<int>(-5), "03", "0-5"},
    {"schar_minus_one_hex_widened", Int<signed char>(-1), "hex", "0xFFFFFFFF"},
    {"short_minus_one_hex", Int<short>(-1), "hex", "0xFFFF"},
    {"longlong_minus_one_hex2", Int<long long>(-1), "hex2", "FFFFFFFFFFFFFFFF"},
    {"ulonglong_max", Int<unsigned long long>(~0ULL), "", "18446744073709551615"},
    {"width_16", Int<int>(42), "16", "0000000000000042"},
    {"too_wide_not_cut", Int<unsigned short>(255), "02", "255"},
    {"bool_ignores_format", [](const std::string& f) { return fwk::s_bool(true).ToString(f); }, "hex", "true"},
    {"map_joined", [](const std::string& f) {
         // The keys go in as b, a and come out as a, b, so the text follows key order and not
         // insertion order.
         fwk::s_map_string_string map;
         map.SetAt(std::string("b"), std::string("2"));
         map.SetAt(std::string("a"), std::string("1"));
         return map.ToString(f);
     }, "", "a=1, b=2"},
    {"empty_map", [](const std::string& f) { return fwk::s_map_string_string().ToString(f); }, "", ""},
    {"list_joined", [](const std::string& f) {
         fwk::s_list_string list;
         list.push_back(fwk::s_string("x"));
         list.push_back(fwk::s_string("y"));
         return list.ToString(f);
     }, "", "x, y"},
};

class TextForm : public testing::TestWithParam<TextCase> {};

TEST_P(TextForm, Formats) { EXPECT_EQ(GetParam().text(GetParam().format), GetParam().expected); }

// The row names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(ValueTypes, TextForm, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Adding one to 65535 in an unsigned 16-bit value wraps to 0, while the expression itself still
// yields 65535.
TEST(IntegerValue, PostfixOperatorsReturnTheOldValueAndWrap) {
    fwk::s_basic_int<unsigned short> counter(65535);
    EXPECT_EQ(static_cast<unsigned short>(counter++), 65535);
    EXPECT_EQ(static_cast<unsigned short>(counter), 0);
    fwk::s_basic_int<int> down(0);
    EXPECT_EQ(static_cast<int>(down--), 0);
    EXPECT_EQ(static_cast<int>(down), -1);
    // Assigning the value to itself must leave it at -1.
    down = down;
    EXPECT_EQ(static_cast<int>(down), -1);
}

} // namespace
