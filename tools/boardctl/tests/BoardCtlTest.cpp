// boardctl's commands on a simulated board in a temporary folder: a table of command
// lines with the lines they print, their results and the board state they leave.
#include "BoardCommands.h"

#include "board/board.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <utility>
#include <vector>

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A row is filled in field order, so moving a field here means moving it in the rows too. It reads
// as a trace: bootbit_set writes bootconf 1 to the eeprom file, runs bootbit set 7 and expects no
// output, result 0 and bootconf 129, since bit 7 adds 128 to the 1 already there. bootbit_clear
// takes bit 0 away from 3 and leaves 2.
struct CommandCase {
    // Ends up in the test's name through the lambda below the table and in failure messages
    // through PrintTo.
    const char* name;
    // An empty list writes nothing, which also covers commands that create their file, such as
    // setcpuboot. With the lines "/ 1000 400" and "/data 500 100", disk_of_a_path expects 500 -
    // 100 = 400 bytes free, because /data/log falls under /data; diskuse without a path reports
    // the 400 used on /.
    Files before;                  // board state files written first
    std::vector<std::string> args; // the command line after the program name
    // Compared as a whole, tabs and line ends included; "" demands that nothing is printed. Rows
    // that put control characters into a word or a process name expect them escaped, a line break
    // as \x0a. A full eeprom read expects ***** for the key, while naming -key prints it.
    const char* output;
    // The value RunCommand returns, before the program makes an exit code of it: -1 here leaves
    // boardctl as 255. It can carry data as well as success or failure: bootread gives the byte
    // itself, 165 for 0xA5, tamper gives its stored 3, and frequency and magsensor -val give 1
    // after a good read.
    int result;
    // A file not listed is not looked at, so a refused command has to list the old content to show
    // that it changed nothing, as bootwrite_out_of_range does with bootconf 1. In the same way
    // led_on lists led1 as empty to show that switching led2 left it alone.
    Files after; // state files expected afterwards ("" content: absent or empty)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

// GoogleTest builds a new fixture for each row, so each command starts on a folder of its own and
// rows do not depend on their order. The property that names the folder is shared by the whole
// process, which is why it is set and removed around each case.
class BoardCtl : public testing::TestWithParam<CommandCase> {
protected:
    // The state file calls in the test body pass relative names such as net/eth0, so the folder
    // has to be in the properties before the first of them.
    void SetUp() override {
        fwk::fwkProperties().SetStringForKey("board.dir", m_board.Path());
        // The network rows keep their device files in this subfolder. If it cannot be made, the
        // fatal failure makes GoogleTest skip the test body, while TearDown still runs.
        ASSERT_EQ(::mkdir(m_board.File("net").c_str(), 0755), 0);
    }
    // The properties outlive the fixture: left in place, the key would hand this case's folder to
    // the next test in the process.
    void TearDown() override { fwk::fwkProperties().RemoveKey("board.dir"); }

    // Lives from before SetUp until after TearDown, so its path is valid for the whole case.
    fwktest::TempDir m_board;
};

// Prepares the board, runs one command in this process and compares result, output and files.
// Preparation uses ASSERT, because a half-written board would make the later checks meaningless;
// the checks use EXPECT, so one run reports each difference.
TEST_P(BoardCtl, PrintsAndReturns) {
    const CommandCase& c = GetParam();
    for (const auto& file : c.before) {
        ASSERT_TRUE(board::WriteStateFile(file.first, file.second)) << file.first;
    }
    // RunCommand writes to the stream it is given, so the text can be compared without capturing
    // the process's standard output.
    std::ostringstream out;
    EXPECT_EQ(boardctl::RunCommand(c.args, out), c.result);
    EXPECT_EQ(out.str(), c.output);
    for (const auto& file : c.after) {
        // Declared inside the loop so that it starts empty for each file and cannot carry over the
        // text of the one before.
        std::string text;
        // The return value is left aside on purpose: an absent file is a valid outcome, and the
        // comparison with "" then rests on text still being empty.
        board::ReadStateFile(file.first, text);
        EXPECT_EQ(text, file.second) << file.first;
    }
}

// The first line is the address, the others are a name and a value. There is no state line, and
// ipstatus still expects the device to be UP. The output has the netmask before the broadcast
// although the file has them the other way round, so values are found by name and not by position.
const char* const kEth0 =
    "10.0.0.2\nbroadcast 10.0.0.255\nnetmask 255.255.255.0\nrx-bytes 1000\nrx-packets 10\n"
    "tx-bytes 2000\ntx-packets 20\n";

// Rows that refuse a value expect -1, a message naming the command and the value, and unchanged
// files where they list any. The bootconf rows cover each bit both set and clear: 129 sets bits 0
// and 7 (rootfs1, active bootstream 1), 126 sets the six between, and 8 sets bit 3 alone, which
// prints "Update failed". When the two bytes differ, a second block for the EEPROM's byte follows.
// The ver rows list packages in an order that does not follow the options, and -all returns 0 even
// after an unknown name.
const CommandCase kCommands[] = {
    // Words and argument counts.
    {"unknown_word", {}, {"relaiss", "on"}, "", -1, {}},
    {"too_few", {}, {"ipaddr", "eth0"}, "Command: ipaddr: Zuwenig Parameter\n", -1, {}},
    {"ver_without_option", {}, {"ver"}, "Command: ver: Zuwenig Parameter\n", -1, {}},
    {"test", {}, {"test"}, "", 0, {}},

    // LEDs and relays.
    {"led_on", {}, {"led2", "on"}, "", 0, {{"led2", "1\n"}, {"led1", ""}}},
    {"leds_off", {}, {"leds", "off"}, "", 0, {{"led0", "0\n"}, {"led3", "0\n"}, {"led4", ""}}},
    {"led7_is_all", {}, {"led7", "on"}, "", 0, {{"led0", "1\n"}, {"led3", "1\n"}}},
    {"led_without_word", {}, {"led1"}, "fehlendes Steuerkommando LED\n", 1, {{"led1", ""}}},
    {"led_wrong_word", {}, {"led1", "an"}, "falsches Steuerkommando LED\n", 1, {{"led1", ""}}},
    {"blinkleds", {}, {"blinkleds"}, "", 0, {{"led0", "blink\n"}, {"led5", "blink\n"}}},
    {"delayled", {}, {"delayled4", "100", "900"}, "", 0, {{"led4", "delay 100 900\n"}}},
    {"delayled_not_a_number",
     {},
     {"delayled4", "fast", "900"},
     "Command: delayled4: off time 'fast' is no number from 0 to 4294967295\n",
     -1,
     {{"led4", ""}}},
    {"relais_on", {}, {"relais3", "on"}, "", 0, {{"relay_w2", "1\n"}}},
    {"relais_wrong_word",
     {},
     {"relais3", "ein"},
     "fehlendes Steuerkommando RELAIS\n",
     1,
     {{"relay_w2", ""}}},

    // EEPROM.
    {"eeprom_read_all_masks_the_key",
     {{"eeprom", "key 00112233\nsn 4711\nbootconf 3\n"}},
     {"eeprom", "read"},
     "bc\t\ndevid\t\nhwid\t\nhwver\t\nkey\t*****"
     "\nmac0\t\nmac1\t\nmac2\t\nmnterrinit\t\nmnterrrun\t\noem\t\nosc\t\n"
     "pdate\t\nromsig\t\nsn\t4711\nswid\t\nver\t\nwmbus\t\n",
     0,
     {}},
    {"eeprom_read_key_by_name",
     {{"eeprom", "key 00112233\nsn 4711\n"}},
     {"eeprom", "read", "-key", "-sn", "other"},
     "key\t00112233\nsn\t4711\n",
     0,
     {}},
    {"eeprom_write_two_fields",
     {{"eeprom", "sn 1\nver 2\n"}},
     {"eeprom", "write", "-sn", "4711", "-pdate", "2026-12-17", "-oem"},
     "",
     0,
     {{"eeprom", "pdate 2026-12-17\nsn 4711\nver 2\n"}}},
    {"eeprom_write_refuses_a_line_break",
     {{"eeprom", "sn 1\n"}},
     {"eeprom", "write", "-sn", "1\nkey x"},
     "Command: eeprom: invalid value '1\\x0akey x'\n",
     -1,
     {{"eeprom", "sn 1\n"}}},
    {"eeprom_clean", {{"eeprom", "sn 1\n"}}, {"eeprom", "clean"}, "", 0, {{"eeprom", ""}}},
    {"eeprom_other_word", {}, {"eeprom", "dump"}, "", -1, {}},
    {"bootread_gives_the_byte",
     {{"eeprom", "bootconf 165\n"}},
     {"eeprom", "bootread"},
     "Bootbyte: 0xA5\n",
     165,
     {}},
    {"bootwrite",
     {},
     {"eeprom", "bootwrite", "18"},
     "written Bootbyte: 0x12\n",
     18,
     {{"eeprom", "bootconf 18\n"}}},
    {"bootwrite_out_of_range",
     {{"eeprom", "bootconf 1\n"}},
     {"eeprom", "bootwrite", "256"},
     "Command: eeprom: byte '256' is no number from 0 to 255\n",
     -1,
     {{"eeprom", "bootconf 1\n"}}},
    {"bootwrite_without_value",
     {},
     {"eeprom", "bootwrite"},
     "Command: eeprom: Zuwenig Parameter\n",
     -1,
     {}},
    {"bootbit_set",
     {{"eeprom", "bootconf 1\n"}},
     {"bootbit", "set", "7"},
     "",
     0,
     {{"eeprom", "bootconf 129\n"}}},
    {"bootbit_clear",
     {{"eeprom", "bootconf 3\n"}},
     {"bootbit", "clr", "0"},
     "",
     0,
     {{"eeprom", "bootconf 2\n"}}},
    {"bootbit_out_of_range",
     {{"eeprom", "bootconf 3\n"}},
     {"bootbit", "set", "8"},
     "Command: bootbit: bit '8' is no number from 0 to 7\n",
     -1,
     {{"eeprom", "bootconf 3\n"}}},
    {"bootbit_without_digits",
     {},
     {"bootbit", "set", "x"},
     "Command: bootbit: bit 'x' is no number from 0 to 7\n",
     -1,
     {}},
    {"setcpuboot", {}, {"setcpuboot", "66"}, "", 0, {{"cpu-bootconf", "66\n"}}},
    {"bootconf_match",
     {{"eeprom", "bootconf 129\n"}, {"cpu-bootconf", "129\n"}},
     {"bootconf"},
     "Bootconf match:\t\tEeprom-Bootconf=0x81\t\tiMX28-Bootconf=0x81\niMx28 Register settings:\n"
     "Active rootfs: rootfs1\nrootfs not updated\nbootstream not updated\nUpdate didn´t failed\n"
     "previous rootsfs not updated\nprevious BootStream not updated\nShould be bootstream: "
     "0\nActive bootstream: 1\n",
     0,
     {}},
    {"bootconf_dismatch",
     {{"eeprom", "bootconf 8\n"}, {"cpu-bootconf", "126\n"}},
     {"bootconf"},
     "Bootconf dismatch:\t\tEeprom-Bootconf=0x08\t\tiMX28-Bootconf=0x7E\niMx28 Register settings:\n"
     "Active rootfs: rootfs0\nrootfs updated\nbootstream updated\nUpdate failed\nprevious rootsfs "
     "updated\n"
     "previous BootStream updated\nShould be bootstream: 1\nActive bootstream: 0\n"
     "\nEEPROM Register settings:\n"
     "Active rootfs: rootfs0\nrootfs not updated\nbootstream not updated\nUpdate failed\n"
     "previous rootsfs not updated\nprevious BootStream not updated\nShould be bootstream: "
     "0\nActive bootstream: 0\n",
     0,
     {}},

    // Versions.
    {"ver_single",
     {{"versions", "Application 1.4.0\nkernel 6.1.0\nos bookworm\nopenssl 3.0.15\n"}},
     {"ver", "-os", "-fw", "-openssl", "plain"},
     "Application\t1.4.0\nopenssl\t3.0.15\nos\tbookworm\n",
     0,
     {}},
    {"ver_unknown_package",
     {{"versions", "os bookworm\n"}},
     {"ver", "-os", "-nothing"},
     "nothing\t\nos\tbookworm\n",
     -1,
     {}},
    {"ver_all_ends_the_scan",
     {{"versions", "kernel 6.1.0\nos bookworm\n"}},
     {"ver", "-nothing", "-all", "-os"},
     "kernel\t6.1.0\nos\tbookworm\n",
     0,
     {}},
    {"ver_patches", {{"patches", "p1 2026-01\n"}}, {"ver", "-patch"}, "p1\t2026-01\n", 0, {}},

    // Network.
    {"ipstatus",
     {{"net/eth0", kEth0}},
     {"ipstatus", "eth0"},
     "Device eth0 is UP !\nIP-Addr for device eth0:\t\t10.0.0.2\nNetmask for device "
     "eth0:\t\t255.255.255.0\n"
     "Broadcast for device eth0:\t\t10.0.0.255\nRX Packets: 10\t RX Bytes: 1000\t TX Packets: 20\t "
     "TX Bytes: 2000\n",
     0,
     {}},
    {"ipstatus_stops_at_the_first_missing_value",
     {{"net/eth0", "10.0.0.2\nstate down\n"}},
     {"ipstatus", "eth0"},
     "Device eth0 is DOWN !\nIP-Addr for device eth0:\t\t10.0.0.2\n",
     -1,
     {}},
    {"ipaddr",
     {{"net/eth0", "10.0.0.2\nnetmask 255.0.0.0\n"}},
     {"ipaddr", "eth0", "192.168.1.9"},
     "",
     0,
     {{"net/eth0", "192.168.1.9\nnetmask 255.0.0.0\n"}}},
    {"ipaddr_unknown_device", {}, {"ipaddr", "eth7", "192.168.1.9"}, "", -1, {{"net/eth7", ""}}},
    {"hwaddr",
     {{"net/eth0", "\n"}},
     {"hwaddr", "eth0", "02:00:5e:10:00:01"},
     "",
     0,
     {{"net/eth0", "\nhwaddr 02:00:5e:10:00:01\n"}}},
    {"netmask_with_a_gap",
     {{"net/eth0", "\n"}},
     {"netmask", "eth0", "255.0.255.0"},
     "Command: netmask: invalid netmask '255.0.255.0'\n",
     -1,
     {{"net/eth0", "\n"}}},
    {"ip_down",
     {{"net/eth0", "\n"}},
     {"ip", "eth0", "down"},
     "",
     0,
     {{"net/eth0", "\nstate down\n"}}},
    {"link",
     {{"net/eth0", "\nlink down\n"}},
     {"link", "eth0"},
     "Link for device eth0 is DOWN !\n",
     0,
     {}},
    {"gw", {}, {"gw", "10.0.0.1"}, "", 0, {{"gateway", "10.0.0.1\n"}}},
    {"rmgw_other_gateway",
     {{"gateway", "10.0.0.1\n"}},
     {"rmgw", "10.0.0.9"},
     "ERROR: no default gateway 10.0.0.9\n",
     -1,
     {{"gateway", "10.0.0.1\n"}}},

    // Firewall.
    {"iptopenport",
     {},
     {"iptopenport", "eth0", "3508", "tcp"},
     "",
     0,
     {{"firewall", "tcp 3508\n"}}},
    {"iptopenport_bad_protocol",
     {},
     {"iptopenport", "eth0", "3508", "icmp"},
     "invalid protocol 'icmp'\n",
     -1,
     {{"firewall", ""}}},
    {"iptcloseport",
     {{"firewall", "tcp 22\nudp 53\n"}},
     {"iptcloseport", "eth0", "22", "tcp"},
     "",
     0,
     {{"firewall", "udp 53\n"}}},
    {"iptblockin",
     {{"firewall", "tcp 22\n"}},
     {"iptblockin", "eth1"},
     "",
     0,
     {{"firewall", "tcp 22\nblock eth1\n"}}},
    {"iptflush", {{"firewall", "tcp 22\nblock eth1\n"}}, {"iptflush"}, "", 0, {{"firewall", ""}}},

    // System.
    {"disk_of_a_path",
     {{"disks", "/ 1000 400\n/data 500 100\n"}},
     {"diskfree", "/data/log"},
     "Free disk space for path: /data/log is [bytes]: 400\n",
     0,
     {}},
    {"disk_of_root",
     {{"disks", "/ 1000 400\n/data 500 100\n"}},
     {"diskuse"},
     "Used disk size for path: root (/) is [bytes]: 400\n",
     0,
     {}},
    {"tamper_released_in_the_past",
     {{"tamper", "3\n"}},
     {"tamper"},
     "Tamper OK, but released in the past\n",
     3,
     {}},
    {"tamper_unreadable",
     {{"tamper", "open\n"}},
     {"tamper"},
     "Error getting tamper status\n",
     0,
     {}},
    {"getbatt",
     {{"battery", "3310 87\n"}},
     {"getbatt"},
     "Battery voltage: 3310 mV (87 %)\n",
     0,
     {}},
    {"powport", {}, {"powport2", "on"}, "", 0, {{"powport2", "on\n"}}},
    {"ntpsync_defaults", {{"ntp", "123 -1500\n"}}, {"ntpsync"}, "", 0, {}},
    {"ntpsync_limit", {{"ntp", "123 -1500\n"}}, {"ntpsync", "123", "1000"}, "", -1, {}},
    {"ntpsync_other_port", {{"ntp", "123 0\n"}}, {"ntpsync", "1123"}, "", -1, {}},
    {"ntpsync_port_zero",
     {},
     {"ntpsync", "0"},
     "Command: ntpsync: port '0' is no number from 1 to 65535\n",
     -1,
     {}},
    {"tz_get",
     {{"timezone", "Europe/Berlin\n"}},
     {"tz", "get"},
     "current local timezone: Europe/Berlin\n",
     0,
     {}},
    {"tz_set",
     {},
     {"tz", "set", "Etc/GMT+1"},
     "Set timezone to Etc/GMT+1 successfully !\n",
     0,
     {{"timezone", "Etc/GMT+1\n"}}},
    {"tz_set_without_zone", {}, {"tz", "set"}, "Error: unknown command !\n", -1, {}},
    {"selftest_ram_fails",
     {{"selftest", "ram pattern xor at 0x2000\n"}},
     {"selftest", "ram"},
     "Selftest \"ram\" failed: pattern xor at 0x2000\n",
     -1,
     {}},
    {"selftest_proclist",
     {{"processes", "101 scm\n102 switchyard\n"}},
     {"selftest", "proclist"},
     "101\t\tscm\n102\t\tswitchyard\n",
     0,
     {}},
    {"selftest_proclist_escapes_a_process_name",
     {{"processes", "101 sc\x1b[2Jm\r\n"}},
     {"selftest", "proclist"},
     "101\t\tsc\\x1b[2Jm\\x0d\n",
     0,
     {}},
    {"selftest_unknown", {}, {"selftest", "disk"}, "Unknown selftest: disk\n", -1, {}},
    {"sigkill",
     {{"processes", "101 scm\n102 switchyard\n"}},
     {"sigkill", "switchyard"},
     "",
     0,
     {{"processes", "101 scm\n"}}},
    {"sigkill_unknown",
     {{"processes", "101 scm\n"}},
     {"sigkill", "homeward"},
     "",
     -1,
     {{"processes", "101 scm\n"}}},
    {"wdt", {}, {"wdt"}, "", 0, {{"watchdog", "triggered\n"}}},

    // Inputs.
    {"frequency", {{"frequency", "49.98\n"}}, {"frequency"}, "Mains frequency: 49.98 Hz\n", 1, {}},
    {"rm1", {{"rm1", "1\n"}}, {"rm1"}, "RM1 Input is: 1\n", 1, {}},
    {"testbutton_unreadable", {{"testbutton", "pressed\n"}}, {"testbutton"}, "", 0, {}},
    {"magsensor_val",
     {{"magsensor", "120 -40 3 31 1\n"}},
     {"magsensor", "-val"},
     "Values: Bx= 120 uT\t, By= -40 uT\t, Bz= 3 uT\t, temp= 31\n",
     1,
     {}},
    {"magsensor_failed",
     {{"magsensor", "garbage"}},
     {"magsensor", "-val"},
     "Fehler beim lesen der Werte vom Sensor!\n",
     -1,
     {}},
    {"magsensor_loop_zero", {}, {"magsensor", "-loop", "0"}, "Parameterfehler!\n", -1, {}},
    {"magsensor_too_many",
     {},
     {"magsensor", "-loop", "3", "4"},
     "Command: magsensor: Zuviele Parameter\n",
     -1,
     {}},
    {"magsensor_other_option", {}, {"magsensor", "-x"}, "", 1, {}},

    // Hostile texts never reach the board.
    {"device_with_a_command",
     {{"net/eth0", "\n"}},
     {"ip", "eth0;reboot", "up"},
     "Command: ip: invalid device 'eth0;reboot'\n",
     -1,
     {{"net/eth0", "\n"}}},
    {"device_climbing_out",
     {},
     {"link", "../eeprom"},
     "Command: link: invalid device '../eeprom'\n",
     -1,
     {}},
    {"address_with_a_command",
     {},
     {"gw", "10.0.0.1 && reboot"},
     "Command: gw: invalid address '10.0.0.1 && reboot'\n",
     -1,
     {{"gateway", ""}}},
    {"mac_with_a_line_break",
     {{"net/eth0", "\n"}},
     {"hwaddr", "eth0", "02:00:5e:10:00:01\nstate down"},
     "Command: hwaddr: invalid MAC address '02:00:5e:10:00:01\\x0astate down'\n",
     -1,
     {{"net/eth0", "\n"}}},
    {"zone_climbing_out",
     {},
     {"tz", "set", "../../etc/passwd"},
     "Command: tz: invalid time zone '../../etc/passwd'\n",
     -1,
     {{"timezone", ""}}},
    {"path_climbing_out",
     {},
     {"disk", "/data/../etc"},
     "Command: disk: invalid path '/data/../etc'\n",
     -1,
     {}},
    {"relative_path", {}, {"disk", "data"}, "Command: disk: invalid path 'data'\n", -1, {}},
    {"process_as_an_option",
     {{"processes", "101 scm\n"}},
     {"sigkill", "-9"},
     "Command: sigkill: invalid process name '-9'\n",
     -1,
     {{"processes", "101 scm\n"}}},
    {"port_beyond_16_bits",
     {},
     {"iptopenport", "eth0", "65536", "tcp"},
     "Command: iptopenport: port '65536' is no number from 1 to 65535\n",
     -1,
     {{"firewall", ""}}},
    {"port_with_trailing_text",
     {},
     {"iptcloseport", "eth0", "22;", "tcp"},
     "Command: iptcloseport: port '22;' is no number from 1 to 65535\n",
     -1,
     {}},
};

// Makes one test of each row, so a new row needs no registration of its own. A single case can be
// picked by its full name, for example Commands/BoardCtl.PrintsAndReturns/led_on.
INSTANTIATE_TEST_SUITE_P(Commands, BoardCtl, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<CommandCase>& info) {
                             // Replaces GoogleTest's default running number. The names must be
                             // unique and hold just letters, digits and underscores, or GoogleTest
                             // stops the program when it registers the tests.
                             return info.param.name;
                         });

// Needs no fixture, since PrintUsage is given just a stream. The text is pinned at its start, its
// end and a few places between, so wording elsewhere can change without touching this test.
TEST(BoardCtlUsage, ListsEveryCommandOfTheOperator) {
    std::ostringstream out;
    boardctl::PrintUsage(out);
    const std::string usage = out.str();
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // check.
    EXPECT_EQ(usage.rfind("Usage:\nboardctl led<0|1|2|3s> <on|off>\n", 0), 0u);
    EXPECT_NE(usage.find("read values in a loop \n"), std::string::npos);
    // The leading line break fixes the start of the line, so the indent has to be exactly 32
    // spaces; one more or less fails.
    EXPECT_NE(usage.find("\n" + std::string(32, ' ') + "[-osc <osc> |&"), std::string::npos);
    const std::string end = "boardctl sigkill <procname>\nboardctl test\n";
    // Compares the tail of the text, so a line added after "boardctl test" fails here until the
    // expected end is changed too.
    EXPECT_EQ(usage.substr(usage.size() - end.size()), end);
    // This word must not appear anywhere in the usage, not even inside a longer one.
    EXPECT_EQ(usage.find("resetsw"), std::string::npos);
}

} // namespace
