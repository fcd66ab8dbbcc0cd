/*
 * Checks the relay payload objects in their two forms, XML and bytes. Objects are either parsed
 * from XML text through the object factory or built in code, written out, and compared as text or
 * read back into a second object. ReadXml hands back an object the test must release and reports
 * the outcome through its two reference parameters; WriteXml drops the XML declaration, so
 * expected texts begin at the root element. The byte checks overwrite the leading byte to get a
 * payload of another version.
 */
#include "RelayTree.h"

#include "fwk/cSerializeBuffer.h"
#include "kmb/ccKmbRelayConfig.h"
#include "kmb/ccKmbRelayProfile.h"
#include "kmb/ccKmbRelayStatusAll.h"
#include "kmb/ccKmbRelaySwitchAll.h"
#include "kmb/kmb.h"
#include "treekit/xml.h"

#include <gtest/gtest.h>

namespace {

// Reads an XML text into a new object of the element's factory class.
template <typename T>
T* ReadXml(const std::string& text, const std::string& element, bool& ok, std::string& error) {
    xmlDoc* doc = xml::xmlParseSafe(text);
    EXPECT_NE(nullptr, doc) << text;
    auto* object = dynamic_cast<T*>(kmb::KmbObjectFactory(element));
    EXPECT_NE(nullptr, object) << element;
    if (doc == nullptr || object == nullptr) {
        if (doc != nullptr) {
            xmlFreeDoc(doc);
        }
        // The object may exist although the text did not parse. It is still returned, so the
        // caller has to release whatever is not null.
        ok = false;
        return object;
    }
    xmlNode* root = xmlDocGetRootElement(doc);
    ok = object->Deserialize(root, error);
    // The tree can go before the object is looked at: what the tests read afterwards must have
    // been copied out of the nodes by Deserialize.
    xmlFreeDoc(doc);
    return object;
}

std::string WriteXml(const fwk::ISerialize& object, const char* name) {
    xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNode* node = xmlNewNode(nullptr, BAD_CAST "x");
    xmlDocSetRootElement(doc, node);
    EXPECT_TRUE(object.Serialize(node, name));
    std::string text = xml::xmlDocToString(doc);
    xmlFreeDoc(doc);
    // Cuts the declaration line. Without a line break, find gives npos, npos + 1 wraps to 0, and
    // the text is returned whole.
    return text.substr(text.find('\n') + 1);
}

// "<relay>:<state>:<priority>:<percent>" of each command.
std::vector<std::string> Commands(const kmb::ccKmbRelaySwitchAll& all) {
    // Empty fields keep their colons: relay_w2 with no state and no priority becomes
    // "relay_w2:::0".
    std::vector<std::string> commands;
    for (auto it = all.GetRelaySwitchCommandListIterator();
         it != all.GetRelaySwitchCommandListEnd(); ++it) {
        commands.push_back((*it)->GetRelay() + ":" + (*it)->GetState() + ":" +
                           (*it)->GetPriority() + ":" + std::to_string((*it)->GetPowerPercent()));
    }
    return commands;
}

// The flag ok speaks for the document, the commands for what was kept of it. A bad command is
// dropped without an error, so ok stays true with an empty error and a shorter list.
struct SwitchXmlCase {
    const char* name;
    std::string xml;
    bool ok;
    const char* error;
    std::vector<std::string> commands;
};

class SwitchAllXmlTest : public ::testing::TestWithParam<SwitchXmlCase> {};

TEST_P(SwitchAllXmlTest, KeepsTheValidCommands) {
    const SwitchXmlCase& c = GetParam();
    bool ok = false;
    std::string error;
    // The element name picks the class and nothing more: cases with the root r still read as a
    // switch list, so the root's own name is not checked.
    auto* all = ReadXml<kmb::ccKmbRelaySwitchAll>(c.xml, "relay-switch-all", ok, error);
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(c.ok, ok);
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(c.commands, Commands(*all));
    all->Release();
}

std::string Many(int count) {
    std::string text = "<relay-switch-all>";
    for (int i = 0; i < count; ++i) {
        // The delay is present but empty, which is enough for the command to be kept; the case
        // without the attribute loses its command.
        text += "<relay_s1 state=\"on\" duration=\"inf\" activationDelay=\"\"/>";
    }
    return text + "</relay-switch-all>";
}

// Begins with a space because it is joined straight onto the preceding attribute.
const char* const kAttrs = " duration=\"inf\" activationDelay=\"5s\"";

// A number is a valid state for a power relay, where 40 gives the percentage 40, but not for a
// switching relay. 4294967336 is 2^32 + 40, so a reader that narrowed it to 32 bits would take it
// for a valid 40. The limit works on the list as a whole: 127 commands are kept, 128 leave none,
// unlike a single bad command, which costs just itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchAllXmlTest,
    ::testing::Values(
        SwitchXmlCase{"PowerPercent",
                      std::string("<r><power_s state=\"40\" priority=\"2\"") + kAttrs + "/></r>",
                      true,
                      "",
                      {"power_s:40:2:40"}},
        SwitchXmlCase{"NumberOnSwitchingRelayDropped",
                      std::string("<r><relay_s1 state=\"40\"") + kAttrs + "/></r>",
                      true,
                      "",
                      {}},
        SwitchXmlCase{"EmptyStateIsNone",
                      std::string("<r><relay_w2 state=\"\"") + kAttrs + "/></r>",
                      true,
                      "",
                      {"relay_w2:::0"}},
        SwitchXmlCase{"CapitalsDropped",
                      std::string("<r><relay_w2 state=\"OFF\"") + kAttrs + "/></r>",
                      true,
                      "",
                      {}},
        SwitchXmlCase{"NoDelayDroppedOthersKept",
                      std::string("<r><relay_s1 state=\"on\" duration=\"inf\"/><relay_s2 "
                                  "state=\"off\"") +
                          kAttrs + "/></r>",
                      true,
                      "",
                      {"relay_s2:off::0"}},
        SwitchXmlCase{"Index4Dropped",
                      std::string("<r><relay_none state=\"on\"") + kAttrs + "/></r>",
                      true,
                      "",
                      {}},
        SwitchXmlCase{"NegativePowerDropped",
                      std::string("<r><power_4 state=\"-5\"") + kAttrs + "/></r>",
                      true,
                      "",
                      {}},
        SwitchXmlCase{"HugePowerDropped",
                      std::string("<r><power_4 state=\"4294967336\"") + kAttrs + "/></r>",
                      true,
                      "",
                      {}},
        SwitchXmlCase{"TextBetweenDropped",
                      std::string("<r>text<relay_s1 state=\"discard\"") + kAttrs + "/></r>",
                      true,
                      "",
                      {"relay_s1:discard::0"}},
        SwitchXmlCase{"NoChildren", "<r/>", false, "no child elements in xml node", {}},
        SwitchXmlCase{"At127", Many(127), true, "",
                      std::vector<std::string>(127, "relay_s1:on::0")},
        SwitchXmlCase{"Over127Refused", Many(128), false, "more than 127 relay commands", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SwitchAll, ByteAndXmlForms) {
    kmb::ccKmbRelaySwitchAll all;
    auto* command = new kmb::ccKmbRelaySwitchAll::RelaySwitchCommand;
    command->SetRelay("relay_s1");
    command->SetState("on");
    command->SetPriority("3");
    command->SetDuration("inf");
    command->SetActivationDelay("5s");
    all.AddRelaySwitchCommand(command);
    EXPECT_EQ("<relay-switch-all version=\"1\"><relay_s1 state=\"on\" priority=\"3\" "
              "duration=\"inf\" activationDelay=\"5s\"></relay_s1></relay-switch-all>\n",
              WriteXml(all, ""));
    // The field shown as delay is the duration inf, not the activation delay 5s, which this text
    // leaves out.
    EXPECT_EQ("relay[name=relay_s1, state=on, priority=3, delay=inf, powerpercent =0]",
              all.ToString("SI"));

    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(all.Serialize(buffer));
    kmb::ccKmbRelaySwitchAll read;
    fwk::cSerializeBuffer in(buffer.Data(), buffer.Size());
    ASSERT_TRUE(read.Deserialize(in));
    EXPECT_EQ((std::vector<std::string>{"relay_s1:on:3:0"}), Commands(read));
    // The priority text 3 comes through the byte form, but the availability flag is false on the
    // object read. Code that gets commands from bytes has to look at the text.
    EXPECT_FALSE((*read.GetRelaySwitchCommandListIterator())->GetPriorityAvailable());

    // An empty list is written, but not read back; nor is another version.
    kmb::ccKmbRelaySwitchAll empty;
    fwk::cSerializeBuffer none;
    ASSERT_TRUE(empty.Serialize(none));
    fwk::cSerializeBuffer noneIn(none.Data(), none.Size());
    EXPECT_FALSE(read.Deserialize(noneIn));
    // Works on a copy so that just the version byte differs from a payload that was read a moment
    // ago; a refusal can then have no other cause.
    std::vector<unsigned char> bytes(buffer.Data(), buffer.Data() + buffer.Size());
    bytes[0] = 2;
    fwk::cSerializeBuffer other(bytes.data(), bytes.size());
    EXPECT_FALSE(read.Deserialize(other));
}

TEST(RelayPayloads, StatusAndConfigForms) {
    kmb::ccKmbRelayStatusAll status;
    status.SetRelayStatus(
        {switchIO::RelayStatus(board::relay_s1), switchIO::RelayStatus(board::relay_w2)});
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(status.Serialize(buffer));
    kmb::ccKmbRelayStatusAll read;
    fwk::cSerializeBuffer in(buffer.Data(), buffer.Size());
    ASSERT_TRUE(read.Deserialize(in));
    ASSERT_EQ(2u, read.GetRelayStatusList().size());
    EXPECT_EQ(board::relay_w2, read.GetRelayStatusList().back().GetRelayName());
    const std::string xml = WriteXml(status, "");
    EXPECT_EQ(0u, xml.find("<relay-status-all version=\"1\"><relay-status")) << xml;
    std::vector<unsigned char> bytes(buffer.Data(), buffer.Data() + buffer.Size());
    bytes[0] = 2;
    fwk::cSerializeBuffer other(bytes.data(), bytes.size());
    EXPECT_FALSE(read.Deserialize(other));
    // The manager configuration has an element name but no factory entry, so it is read as part of
    // a profile or from bytes, not through ReadXml.
    EXPECT_EQ(nullptr, kmb::KmbObjectFactory("relayMgr-config"));

    kmb::ccKmbRelayConfig config;
    config.SetConfig(relaytest::FourRelays(10));
    EXPECT_EQ(0u, WriteXml(config, "x").find("<relayMgr-config"));
    fwk::cSerializeBuffer configBytes;
    ASSERT_TRUE(config.Serialize(configBytes));
    kmb::ccKmbRelayConfig configRead;
    fwk::cSerializeBuffer configIn(configBytes.Data(), configBytes.Size());
    ASSERT_TRUE(configRead.Deserialize(configIn));
    EXPECT_EQ(10, configRead.GetConfig().GetStartupSwitchDelayRandomRangeSeconds());
}

TEST(RelayProfile, XmlForms) {
    kmb::ccKmbRelayProfile profile("abc");
    profile.SetRelaisConfig(relaytest::FourRelays(7));
    const std::string xml = WriteXml(profile, "");
    EXPECT_EQ(0u, xml.find("<relay-profile version=\"1\" id=\"abc\"><description>generic Relay "
                           "Profile</description><relayMgr-config"))
        << xml;
    bool ok = false;
    std::string error;
    auto* read = ReadXml<kmb::ccKmbRelayProfile>(xml, "relay-profile", ok, error);
    ASSERT_NE(nullptr, read);
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ("abc", read->GetObjectId());
    // The profile had no description set and was written with the generic text, yet the reader
    // leaves the field empty. A round trip through XML does not keep that text.
    EXPECT_EQ("", read->GetDescription());
    EXPECT_EQ(7, read->GetRelaisConfig().GetStartupSwitchDelayRandomRangeSeconds());
    read->Release();

    // Without a configuration it reads, but has no byte form.
    read = ReadXml<kmb::ccKmbRelayProfile>("<relay-profile id=\"a\"/>", "relay-profile", ok, error);
    // A missing version is accepted; a missing id, further down, is not.
    EXPECT_TRUE(ok);
    fwk::cSerializeBuffer buffer;
    EXPECT_FALSE(read->Serialize(buffer));
    read->Release();
    read = ReadXml<kmb::ccKmbRelayProfile>("<relay-profile/>", "relay-profile", ok, error);
    EXPECT_FALSE(ok);
    read->Release();
    read = ReadXml<kmb::ccKmbRelayProfile>("<relay-profile version=\"2\" id=\"a\"/>",
                                           "relay-profile", ok, error);
    EXPECT_FALSE(ok);
    EXPECT_EQ("invalid xml version 2", error);
    read->Release();
}

// Handed from writer to reader as a tree, with no text in between to hide an empty
// text child.
TEST(RelayProfile, WrittenAndReadInMemoryKeepsItsConfiguration) {
    kmb::ccKmbRelayProfile profile("abc");
    profile.SetRelaisConfig(relaytest::FourRelays(7));
    xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNode* node = xmlNewNode(nullptr, BAD_CAST "x");
    xmlDocSetRootElement(doc, node);
    ASSERT_TRUE(profile.Serialize(node, "relay-profile"));
    kmb::ccKmbRelayProfile read;
    std::string error;
    EXPECT_TRUE(read.Deserialize(node, error)) << error;
    // Four is the number of relays FourRelays sets up; a profile whose configuration was lost in
    // reading would fail here even if Deserialize returned true.
    EXPECT_EQ(4, read.GetRelaisConfig().GetRelayConfigCount());
    EXPECT_EQ(7, read.GetRelaisConfig().GetStartupSwitchDelayRandomRangeSeconds());
    xmlFreeDoc(doc);
}

} // namespace
