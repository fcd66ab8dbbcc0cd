// Relay and relay manager configurations: defaults, the four-relay rule of both
// forms, replacement on reading, and the XML readers' error texts.
#include "TestSupport.h"

#include "switchio/RelayMgrConfig.h"

#include "fwktest/Bytes.h"

#include <gtest/gtest.h>

using switchIO::RelayConfig;
using switchIO::RelayMgrConfig;
using switchtest::ChildNames;
using switchtest::TraceLog;
using switchtest::XmlDoc;

namespace {

// The range serves as a marker that tells configurations apart: ConfigFor(relay_s1, 5) shows up as
// "0:5" in the text from Relays. It is cast to unsigned, so callers must pass zero or more.
RelayConfig ConfigFor(board::_RelaisNameEnum relay, int range = 0) {
    RelayConfig config;
    config.SetRelayName(relay);
    config.SetDefaultActivationDelayRandomRangeSeconds(static_cast<unsigned>(range));
    return config;
}

// Every relay gets the same range. The list may have any length, which lets tests build
// configurations that the byte form refuses. A relay listed twice keeps its first entry, as
// SetRelayConfig does not replace one.
RelayMgrConfig MgrConfigOf(std::initializer_list<board::_RelaisNameEnum> relays, int range = 0) {
    RelayMgrConfig config;
    for (board::_RelaisNameEnum relay : relays) {
        config.SetRelayConfig(relay, ConfigFor(relay, range));
    }
    return config;
}

// "<relay>:<range>" of each relay configuration, in map order.
std::string Relays(const RelayMgrConfig& config) {
    std::string text;
    // The number before the colon is the map key, not the name stored in the configuration, so the
    // text shows under which relay an entry is filed.
    for (auto it = config.GetRelayConfigIterator(); it != config.GetRelayConfigEnd(); ++it) {
        text += (text.empty() ? "" : " ") + std::to_string(it->first) + ":" +
                std::to_string(it->second.GetDefaultActivationDelayRandomRangeSeconds());
    }
    return text;
}

// These are the relays that both readers require. The array behind the list lives as long as this
// namespace-scope object, so passing the list by value is cheap and valid in every test.
const std::initializer_list<board::_RelaisNameEnum> kFour = {board::relay_s1, board::relay_s2,
                                                             board::relay_w1, board::relay_w2};

TEST(RelayConfigTest, DefaultsAndTextFormWithoutTheRelayName) {
    RelayConfig config;
    // A fresh configuration belongs to no relay until SetRelayName is called. The 1 printed for
    // both default states is command_off.
    EXPECT_EQ(config.GetRelayName(), board::relay_none);
    EXPECT_EQ(config.ToString("SI"),
              "defaultStartupState=1 defaultShutdownState=1 activationDelayRandomRange=0 "
              "useDefaultStartupState=false useDefaultShutdownState=true "
              "saveSwitchStatesDuringPowerOff=true waitForSwitchCommandAfterPowerOn=false");
    config.SetRelayName(board::relay_w2);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(config.ToString("").rfind("typeinfo=RelayConfig defaultStartupState=1 ", 0), 0u);
    EXPECT_EQ(config.ToString("").find("relay_w2"), std::string::npos);
}

// Pins the exact bytes, then reads them back. Every field has its own version mark 01 00 in front.
// Numbers take four bytes with the lowest first, so the range 3600, which is 0x0E10, appears as 10
// 0E 00 00, and flags take one byte.
TEST(RelayConfigTest, ByteFormRoundTripAndVersionTrace) {
    RelayConfig config = ConfigFor(board::relay_w1, 3600);
    // Each value from here on differs from its default, so a field that is skipped or swapped with
    // an unequal one changes the bytes.
    config.SetDefaultStartupSwitchState(switchIO::command_on);
    config.SetDefaultShutdownSwitchState(switchIO::command_discard);
    config.SetUseDefaultStartupSwitchState(true);
    config.SetUseDefaultShutdownSwitchState(false);
    config.SetSaveSwitchStatesDuringPowerOff(false);
    config.SetWaitForSwitchCommandAfterPowerOn(true);
    config.SetSoftstartWaittime(7, 1); // ignored
    EXPECT_EQ(fwktest::HexOf(config), "01 00 01 00 02 00 00 00 01 00 02 00 00 00 01 00 03 00 00 00 "
                                      "01 00 10 0E 00 00 01 00 01 01 00 00 01 00 00 01 00 01");

    RelayConfig back;
    fwk::cSerializeBuffer buffer = fwktest::FromHex(fwktest::HexOf(config));
    ASSERT_TRUE(back.Deserialize(buffer));
    EXPECT_EQ(back.ToString("SI"), config.ToString("SI"));
    // The text form leaves the relay name out, so equal texts say nothing about it and it needs a
    // check of its own.
    EXPECT_EQ(back.GetRelayName(), board::relay_w1);

    TraceLog traces;
    // The mark alone is enough input, because a wrong version already ends the read.
    fwk::cSerializeBuffer version2 = fwktest::FromHex("02 00");
    EXPECT_FALSE(back.Deserialize(version2));
    EXPECT_TRUE(TraceLog::Has("SERVICE 903 1 RelayConfig::Deserialize invalid version 2"));
}

TEST(RelayMgrConfigTest, SetRelayConfigKeepsTheFirstAndAssignmentReplacesAll) {
    RelayMgrConfig config = MgrConfigOf({board::relay_s1}, 5);
    // The second call for the same relay has no effect: the range stays 5 and does not become 9.
    config.SetRelayConfig(board::relay_s1, ConfigFor(board::relay_s1, 9));
    EXPECT_EQ(Relays(config), "0:5");

    RelayMgrConfig target = MgrConfigOf({board::relay_w1, board::relay_w2}, 1);
    // Shows that assignment does not merge. If the old entries stayed and the first one won,
    // relay_w1 would still read 2:1 instead of 2:2.
    target = MgrConfigOf(kFour, 2);
    EXPECT_EQ(Relays(target), "0:2 1:2 2:2 3:2");
    // The reference makes this a self-assignment without writing target = target. An assignment
    // that cleared the map before copying would lose all four relays here.
    const RelayMgrConfig& same = target;
    target = same;
    EXPECT_EQ(target.GetRelayConfigCount(), 4);

    // Assignment keys every copy by the configuration's own relay name.
    RelayMgrConfig misfiled;
    misfiled.SetRelayConfig(board::relay_w2, ConfigFor(board::relay_s1));
    EXPECT_EQ(Relays(RelayMgrConfig(misfiled)), "0:0");
}

// Writing and reading both insist on four relays. The range 30 and the flag are set so that the
// manager's own fields are compared as well as the relays.
TEST(RelayMgrConfigTest, ByteFormCarriesExactlyFourRelays) {
    RelayMgrConfig config = MgrConfigOf(kFour, 7);
    config.SetStartupSwitchDelayRandomRangeSeconds(30);
    config.SetUseStartupSwitchDelay(true);
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(config.Serialize(buffer));
    buffer.Reset();
    RelayMgrConfig back;
    ASSERT_TRUE(back.Deserialize(buffer));
    EXPECT_EQ(back.ToString("SI"), config.ToString("SI"));
    EXPECT_EQ(Relays(back), "0:7 1:7 2:7 3:7");

    TraceLog traces;
    fwk::cSerializeBuffer three;
    // Three relays are refused on writing, so a configuration that no reader would accept does not
    // leave the sender as a success.
    EXPECT_FALSE(MgrConfigOf({board::relay_s1, board::relay_s2, board::relay_w1}).Serialize(three));
    EXPECT_TRUE(TraceLog::Has(
        "SERVICE 610 1 RelayMgrConfig::Serialize: count of relay configs out of range"));
}

// A relay manager configuration's byte form announcing `count` configurations of the
// given relays.
fwk::cSerializeBuffer MgrBytes(int count, std::initializer_list<board::_RelaisNameEnum> relays) {
    // Assembled field by field because RelayMgrConfig::Serialize refuses other counts. The order
    // is version, start-up delay range, use flag, count, then the relays, and it must follow the
    // class's byte form. The count is independent of the list, so a form can announce more than it
    // holds. The range 8 marks relays that came from these bytes.
    fwk::cSerializeBuffer buffer;
    RelayMgrConfig().SerializeVersion(buffer);
    fwk::s_basic_int<int>(0).Serialize(buffer);
    fwk::s_bool(false).Serialize(buffer);
    fwk::s_basic_int<int>(count).Serialize(buffer);
    for (board::_RelaisNameEnum relay : relays) {
        ConfigFor(relay, 8).Serialize(buffer);
    }
    return buffer;
}

TEST(RelayMgrConfigTest, ByteReaderRefusesOtherCountsAndDuplicates) {
    TraceLog traces;
    RelayMgrConfig config;
    // The count 5 is refused as such, before the reader could run out of bytes after the fourth
    // relay. Trace id 600 belongs to this check.
    fwk::cSerializeBuffer five = MgrBytes(5, kFour);
    EXPECT_FALSE(config.Deserialize(five));
    EXPECT_TRUE(TraceLog::Has(
        "SERVICE 600 1 RelayMgrConfig::Deserialize: count of relay configs out of range"));
    EXPECT_EQ(config.GetRelayConfigCount(), 0);

    // The announced count of 4 passes the first check, but the two relay_s1 entries share one key
    // and leave three relays. The second check, with trace id 601, catches this after the relays
    // are read.
    fwk::cSerializeBuffer twice =
        MgrBytes(4, {board::relay_s1, board::relay_s1, board::relay_w1, board::relay_w2});
    EXPECT_FALSE(config.Deserialize(twice));
    EXPECT_TRUE(TraceLog::Has(
        "SERVICE 601 1 RelayMgrConfig::Deserialize: count of relay configs out of range"));
}

TEST(RelayMgrConfigTest, ReadingReplacesTheRelaysHeldAndAFailedReadKeepsThem) {
    RelayMgrConfig config = MgrConfigOf(kFour, 1);
    fwk::cSerializeBuffer good = MgrBytes(4, kFour);
    // Each range turns from 1 to 8. As SetRelayConfig keeps the first entry for a relay, reading
    // into the old map without emptying it would leave the 1s in place.
    ASSERT_TRUE(config.Deserialize(good));
    EXPECT_EQ(Relays(config), "0:8 1:8 2:8 3:8");

    config = MgrConfigOf(kFour, 1);
    // Four relays are announced and two are present, so the read fails at the third. The two
    // already read with range 8 must not show, which means the held map may change only once the
    // whole form has been read.
    fwk::cSerializeBuffer cut = MgrBytes(4, {board::relay_s1, board::relay_s2});
    EXPECT_FALSE(config.Deserialize(cut));
    EXPECT_EQ(Relays(config), "0:1 1:1 2:1 3:1");

    XmlDoc doc;
    xmlNode* node = doc.Root();
    // The XML path has to replace the relays too. Range 6 tells its result from the 1s held
    // before.
    MgrConfigOf(kFour, 6).Serialize(node, nullptr);
    std::string error;
    ASSERT_TRUE(config.Deserialize(node, error)) << error;
    EXPECT_EQ(Relays(config), "0:6 1:6 2:6 3:6");
}

// The XML writer does not check the number of relays, unlike the byte writer, while the XML reader
// does. Hence three relays are written here and four are used for the way back.
TEST(RelayMgrConfigXml, WritesAnyNumberOfRelaysAndReadsFourBack) {
    XmlDoc doc;
    xmlNode* node = doc.Root();
    ASSERT_TRUE(
        MgrConfigOf({board::relay_s1, board::relay_w1, board::relay_w2}).Serialize(node, ""));
    // With an empty name passed to Serialize the element is called relayMgr-config.
    EXPECT_EQ(xml::xmlNodeGetName(node), "relayMgr-config");
    EXPECT_EQ(ChildNames(node), "startupSwitchDelayRandomRangeSeconds useStartupSwitchDelay "
                                "relay-configs");
    // The third child can be reached by two next steps because the writer puts no whitespace text
    // nodes between the elements.
    xmlNode* configs = node->children->next->next;
    EXPECT_EQ(ChildNames(configs), "relay-config relay-config relay-config");
    EXPECT_EQ(ChildNames(configs->children),
              "relayName defaultStartupSwitchState defaultShutdownSwitchState "
              "activationDelayRandomRangeSecondsDefault useDefaultStartupSwitchState "
              "useDefaultShutdownSwitchState saveSwitchStatesDuringPowerOff "
              "waitForSwitchCommandAfterPowerOn");

    RelayMgrConfig four = MgrConfigOf(kFour, 12);
    // A negative range shows that the sign survives the way through text.
    four.SetStartupSwitchDelayRandomRangeSeconds(-3);
    XmlDoc written;
    xmlNode* root = written.Root();
    // The name cfg is the caller's choice, and the reader accepts the element all the same.
    ASSERT_TRUE(four.Serialize(root, "cfg"));
    // Parsing the written text again tests what a receiver would see, not just the tree in memory.
    XmlDoc parsed(written.RootText());
    RelayMgrConfig back;
    std::string error;
    xmlNode* parsedRoot = parsed.Root();
    ASSERT_TRUE(back.Deserialize(parsedRoot, error)) << error;
    EXPECT_EQ(back.ToString("SI"), four.ToString("SI"));
}

// One faulty document and the error text it must give. The name becomes part of the test's name,
// so it has to be unique and made of letters, digits and underscores.
struct XmlError {
    const char* name;
    const char* body; // the children of a relayMgr-config element
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// XmlError. Without it a failing case would be printed as raw bytes.
void PrintTo(const XmlError& c, std::ostream* out) {
    *out << c.name;
}

// Both arguments must be string literals, since the pieces are joined by the compiler as adjacent
// literals.
#define CONFIG(relay, more) "<relay-config><relayName>" relay "</relayName>" more "</relay-config>"
// Puts the extra elements into the first of four otherwise valid relays, so an error can come only
// from them and not from the relay count.
#define CONFIGS(more)                                                                              \
    "<relay-configs>" CONFIG("relay_s1", more) CONFIG("relay_s2", "") CONFIG("relay_w1", "")       \
        CONFIG("relay_w2", "") "</relay-configs>"

class RelayMgrConfigXmlErrors : public testing::TestWithParam<XmlError> {};

// The documents have no version attribute, and the errors concern their contents, so a missing
// version is accepted. The comparison covers the full error text.
TEST_P(RelayMgrConfigXmlErrors, FailWithTheReadersText) {
    XmlDoc doc(std::string("<relayMgr-config>") + GetParam().body + "</relayMgr-config>");
    RelayMgrConfig config;
    std::string error;
    xmlNode* node = doc.Root();
    EXPECT_FALSE(config.Deserialize(node, error));
    EXPECT_EQ(error, GetParam().error);
}

// Flags are strict: 1, on, True, no and an empty element are all refused. The name power_s exists
// in the enumeration but is not accepted for a relay configuration, and that error comes before
// the count of one is looked at. The same relay twice gives four elements but three relays, hence
// the count error. Both element levels share the texts for unknown nodes and missing children.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayMgrConfigXmlErrors,
    testing::Values(
        XmlError{"no_children", "", "no child elements in xml node"},
        XmlError{"range",
                 "<startupSwitchDelayRandomRangeSeconds>5s</startupSwitchDelayRandomRangeSeconds>",
                 "startupSwitchDelayRandomRangeSeconds invalid"},
        XmlError{"use_flag", "<useStartupSwitchDelay>1</useStartupSwitchDelay>",
                 "useStartupSwitchDelay invalid"},
        XmlError{"unknown", "<relays/>", "unknown xml node"},
        XmlError{"empty_configs", "<relay-configs/>", "no child elements in xml node"},
        XmlError{"three_relays",
                 "<relay-configs>" CONFIG("relay_s1", "") CONFIG("relay_s2", "")
                     CONFIG("relay_w1", "") "</relay-configs>",
                 "count of relay configs out of range"},
        XmlError{"same_relay_twice",
                 "<relay-configs>" CONFIG("relay_s1", "") CONFIG("relay_s1", "")
                     CONFIG("relay_w1", "") CONFIG("relay_w2", "") "</relay-configs>",
                 "count of relay configs out of range"},
        XmlError{"relay_name", "<relay-configs>" CONFIG("power_s", "") "</relay-configs>",
                 "relayName invalid"},
        XmlError{"relay_range",
                 CONFIGS("<activationDelayRandomRangeSecondsDefault>x"
                         "</activationDelayRandomRangeSecondsDefault>"),
                 "activationDelayRandomRangeSecondsDefault invalid"},
        XmlError{"use_startup",
                 CONFIGS("<useDefaultStartupSwitchState>on</useDefaultStartupSwitchState>"),
                 "useDefaultStartupSwitchState invalid"},
        XmlError{"use_shutdown",
                 CONFIGS("<useDefaultShutdownSwitchState>True</useDefaultShutdownSwitchState>"),
                 "useDefaultShutdownSwitchState invalid"},
        XmlError{"save_states", CONFIGS("<saveSwitchStatesDuringPowerOff/>"),
                 "saveSwitchStatesDuringPowerOff invalid"},
        XmlError{"wait_for_command",
                 CONFIGS("<waitForSwitchCommandAfterPowerOn>no</waitForSwitchCommandAfterPowerOn>"),
                 "waitForSwitchCommandAfterPowerOn invalid"},
        XmlError{"relay_unknown", CONFIGS("<colour/>"), "unknown xml node"},
        XmlError{"relay_empty", "<relay-configs><relay-config/></relay-configs>",
                 "no child elements in xml node"}),
    [](const testing::TestParamInfo<XmlError>& info) { return info.param.name; });

// An unknown command text is passed over, whereas an unknown flag text fails the read.
TEST(RelayMgrConfigXml, UnknownCommandTextLeavesTheDefaultAndNoConfigsKeepsTheMap) {
    XmlDoc doc("<relayMgr-config><relay-configs>" CONFIG(
        "relay_s1", "<defaultStartupSwitchState>toggle</defaultStartupSwitchState>"
                    "<defaultShutdownSwitchState>on</defaultShutdownSwitchState>")
                   CONFIG("relay_s2", "") CONFIG("relay_w1", "")
                       CONFIG("relay_w2", "") "</relay-configs></relayMgr-config>");
    RelayMgrConfig config;
    std::string error;
    xmlNode* node = doc.Root();
    ASSERT_TRUE(config.Deserialize(node, error)) << error;
    // Iteration starts at the lowest key, which is relay_s1, the one relay given command texts.
    // The reference points into the map of config, so it must not be used after config is read
    // again.
    const RelayConfig& first = config.GetRelayConfigIterator()->second;
    EXPECT_EQ(first.GetDefaultStartupSwitchState(), switchIO::command_off);
    EXPECT_EQ(first.GetDefaultShutdownSwitchState(), switchIO::command_on);

    XmlDoc flagOnly("<relayMgr-config><useStartupSwitchDelay>true</useStartupSwitchDelay>"
                    "</relayMgr-config>");
    node = flagOnly.Root();
    // Without a relay-configs element the count is not checked and the four relays from the first
    // document stay, while the flag is still taken over.
    ASSERT_TRUE(config.Deserialize(node, error));
    EXPECT_TRUE(config.GetUseStartupSwitchDelay());
    EXPECT_EQ(config.GetRelayConfigCount(), 4);
}

TEST(RelayMgrConfigXml, OtherVersionTraces) {
    TraceLog traces;
    // The element has no children either, yet the version trace appears, so the version is checked
    // before the contents.
    XmlDoc doc("<relayMgr-config version=\"2\"/>");
    RelayMgrConfig config;
    std::string error;
    xmlNode* node = doc.Root();
    EXPECT_FALSE(config.Deserialize(node, error));
    EXPECT_TRUE(TraceLog::Has("SERVICE 903 1 RelayMgrConfig::Deserialize invalid version 2"));
    // Only the low 8 bits of the mark count.
    XmlDoc relay("<relay-config version=\"257\"><relayName>relay_s1</relayName></relay-config>");
    // 257 is 0x101 with a low byte of 1, so it counts as version 1 and the element is read.
    RelayConfig one;
    node = relay.Root();
    EXPECT_TRUE(one.Deserialize(node, error)) << error;
}

} // namespace
