// The forms the board checks every outside text against.
#include "board/names.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. The pointer to the predicate lets a single test body serve all the checks,
// and `text` is a std::string so that a row can build its input, as the 65-character one does.
struct NameCase {
    const char* name;
    bool (*check)(const std::string&);
    std::string text;
    bool ok;
};

// googletest finds this overload by the argument's type; without it a failing row would be printed
// as the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class Names : public testing::TestWithParam<NameCase> {};

// The text is added to the message because the comparison alone shows just two truth values.
TEST_P(Names, Check) { EXPECT_EQ(GetParam().check(GetParam().text), GetParam().ok) << GetParam().text; }

const NameCase kNames[] = {
    {"device", board::IsDeviceName, "eth0", true},
    {"device_alias", board::IsDeviceName, "eth0:1", true},
    {"device_16_chars", board::IsDeviceName, "abcdefghijklmnop", false},
    {"device_empty", board::IsDeviceName, "", false},
    {"device_dotdot", board::IsDeviceName, "..", false},
    {"device_option", board::IsDeviceName, "-a", false},
    {"device_blank", board::IsDeviceName, "eth0 up", false},
    {"device_slash", board::IsDeviceName, "net/eth0", false},
    {"ipv4", board::IsIpv4Address, "192.168.1.255", true},
    {"ipv4_octet_too_big", board::IsIpv4Address, "192.168.1.256", false},
    {"ipv4_three_parts", board::IsIpv4Address, "10.0.1", false},
    {"ipv4_trailing", board::IsIpv4Address, "10.0.0.1;", false},
    {"netmask", board::IsNetmask, "255.255.240.0", true},
    {"netmask_all", board::IsNetmask, "255.255.255.255", true},
    {"netmask_none", board::IsNetmask, "0.0.0.0", true},
    {"netmask_gap", board::IsNetmask, "255.0.255.0", false},
    {"mac", board::IsMacAddress, "02:00:5E:10:0a:ff", true},
    {"mac_dashes", board::IsMacAddress, "02-00-5e-10-00-01", false},
    {"mac_short", board::IsMacAddress, "02:00:5e:10:00", false},
    {"mac_not_hex", board::IsMacAddress, "02:00:5e:10:00:0g", false},
    {"zone", board::IsZoneName, "America/Argentina/Buenos_Aires", true},
    {"zone_offset", board::IsZoneName, "Etc/GMT-14", true},
    {"zone_absolute", board::IsZoneName, "/etc/passwd", false},
    {"zone_dotdot", board::IsZoneName, "Europe/../../etc", false},
    {"zone_empty_part", board::IsZoneName, "Europe//Berlin", false},
    {"process", board::IsProcessName, "switchyard", true},
    {"process_option", board::IsProcessName, "-9", false},
    {"process_glob", board::IsProcessName, "switch*", false},
    {"path", board::IsPathName, "/var/log/box", true},
    {"path_root", board::IsPathName, "/", true},
    {"path_relative", board::IsPathName, "var/log", false},
    {"path_dotdot", board::IsPathName, "/var/../etc", false},
    {"path_trailing_slash", board::IsPathName, "/var/", false},
    {"path_blank", board::IsPathName, "/var/a b", false},
    {"field", board::IsFieldValue, "2026-12-17 A1", true},
    {"field_empty", board::IsFieldValue, "", true},
    {"field_line_break", board::IsFieldValue, "1\nkey 2", false},
    {"field_65_chars", board::IsFieldValue, std::string(65, 'x'), false},
};

// The row's name replaces the running number in the test name, so it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, Names, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

} // namespace
