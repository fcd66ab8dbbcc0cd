// The XML forms of switch states, registers and relay statuses, and their readers'
// error texts.
#include "TestSupport.h"

#include "switchio/RelayStatus.h"

#include <gtest/gtest.h>

using switchIO::RelayStatus;
using switchIO::RelaySwitchState;
using switchtest::ChildNames;
using switchtest::TraceLog;
using switchtest::XmlDoc;

namespace {

TEST(SwitchStateXml, WritesTheFiveElementsWithTableTexts) {
    // The expected text names exact instants, so the clock is fixed before the state exists. With
    // neither a delay nor a duration set, activationTime and endTime come out as the same instant.
    switchtest::ManualClock clock;
    RelaySwitchState state;
    state.SetPriority(4);
    XmlDoc doc;
    xmlNode* node = doc.Root();
    ASSERT_TRUE(state.Serialize(node, nullptr));
    EXPECT_EQ(doc.RootText(), "<relay-switchstate><relayCommand></relayCommand>"
                              "<priority>4</priority>"
                              "<activationTime>2026-01-01T00:00:00.000Z</activationTime>"
                              "<endTime>2026-01-01T00:00:00.000Z</endTime>"
                              "<infinite>true</infinite></relay-switchstate>");

    // A command from outside the table is written as the table's unknown text.
    XmlDoc other;
    xmlNode* named = other.Root();
    RelaySwitchState odd(static_cast<switchIO::RelaisCommandEnum>(9));
    ASSERT_TRUE(odd.Serialize(named, "state"));
    EXPECT_EQ(xml::xmlNodeGetName(named), "state");
    std::string text;
    EXPECT_TRUE(xml::xmlNodeGetContentByName(named->children, text, "relayCommand"));
    EXPECT_EQ(text, "unknown");

    xmlNode* none = nullptr;
    EXPECT_FALSE(state.Serialize(none, nullptr));
}

TEST(SwitchStateXml, ReadsRelativeTimesAndKeepsTheLowBitsOfThePriority) {
    XmlDoc doc("<s><relayCommand></relayCommand><priority>300</priority>"
               "<activationTime>90s</activationTime><endTime>1h</endTime>"
               "<infinite>false</infinite></s>");
    // Starting from command_on shows that an empty relayCommand is read as a value, command_none,
    // and does not leave the old command in place.
    RelaySwitchState state(switchIO::command_on);
    std::string error;
    xmlNode* node = doc.Root();
    ASSERT_TRUE(state.Deserialize(1, node, error)) << error;
    EXPECT_EQ(state.GetRelayCommand(), switchIO::command_none);
    // Only the low eight bits are kept: 300 - 256 = 44. A priority above 255 is therefore no
    // error, unlike a negative one, which the error cases below expect to be refused.
    EXPECT_EQ(state.GetPriority(), 44);
    // A relative time is kept as a plain span with no current time added: 90s is 90 * 1000 = 90000
    // ms and 1h is 3600 * 1000 = 3600000 ms.
    EXPECT_EQ(state.GetActivationTime().ToMilliSeconds(), 90000);
    EXPECT_EQ(state.GetEndTime().ToMilliSeconds(), 3600000);
    EXPECT_FALSE(state.IsInfinite());

    // The same state is read into again. Children may come in another order than the writer's, and
    // the missing times and infinite flag are no error.
    XmlDoc priority7("<s><priority>7</priority><relayCommand>discard</relayCommand></s>");
    node = priority7.Root();
    ASSERT_TRUE(state.Deserialize(1, node, error));
    EXPECT_EQ(state.GetPriority(), 7);
    EXPECT_EQ(state.GetRelayCommand(), switchIO::command_discard);
}

TEST(RelayStatusXml, WritesBothRegistersDelayedBeforeActive) {
    switchtest::ManualClock clock;
    RelayStatus status(board::relay_w1);
    auto* delayed = new RelaySwitchState(switchIO::command_on);
    // The manual clock is not moved in this test, so the 1000 ms never run out and the state stays
    // in the delayed register.
    delayed->SetActivationDelay(fwk::cTime::FromMilliSeconds(1000));
    status.SetRelaySwitchState(delayed);

    XmlDoc doc;
    xmlNode* node = doc.Root();
    ASSERT_TRUE(status.Serialize(node, ""));
    EXPECT_EQ(xml::xmlNodeGetName(node), "relay-status");
    std::string version;
    EXPECT_TRUE(xml::xmlAttrGetContentByName(node, version, "version"));
    EXPECT_EQ(version, "1");
    EXPECT_EQ(ChildNames(node), "relayName actualState delayedStates activeStates");
    // Walks the siblings in the order checked just above: relayName, then actualState,
    // delayedStates and activeStates. A change of the written order would break these steps.
    xmlNode* actual = node->children->next;
    EXPECT_EQ(ChildNames(actual), "relay-switchstate");
    EXPECT_EQ(ChildNames(actual->next), "relay-switchstate");
    EXPECT_EQ(actual->next->next->children, nullptr) << "the empty active register";

    std::string name;
    EXPECT_TRUE(xml::xmlNodeGetContentByName(node->children, name, "relayName"));
    EXPECT_EQ(name, "relay_w1");
}

TEST(RelayStatusXml, AStatusWithStatesReadsBackFromItsOwnXml) {
    switchtest::ManualClock clock;
    RelayStatus status(board::relay_w1);
    auto* state = new RelaySwitchState(switchIO::command_on);
    state->SetPriority(3);
    state->SetDuration(fwk::cTime::FromMilliSeconds(90000));
    state->SetActivationDelay(fwk::cTime::FromMilliSeconds(1500));
    status.SetRelaySwitchState(state);
    XmlDoc doc;
    xmlNode* node = doc.Root();
    ASSERT_TRUE(status.Serialize(node, ""));

    XmlDoc written(doc.RootText());
    RelayStatus back;
    std::string error;
    xmlNode* root = written.Root();
    ASSERT_TRUE(back.Deserialize(root, error)) << error << "\n" << doc.RootText();
    // Both sides are compared through the same text form. The 1500 ms delay has to survive the
    // trip, which the milliseconds in the written times allow.
    EXPECT_EQ(back.ToString("SI"), status.ToString("SI"));
}

TEST(RelayStatusXml, ReadsAHandWrittenDocument) {
    // The states are called s here, so the reader does not insist on the element name the writer
    // uses. Elements left out of a state are no error either.
    XmlDoc doc("<relay-status version=\"1\"><relayName>relay_w2</relayName>"
               "<actualState><s><relayCommand>on</relayCommand></s></actualState>"
               "<delayedStates><s><priority>2</priority></s><s><priority>3</priority></s>"
               "</delayedStates>"
               "<activeStates><s><priority>1</priority><infinite>true</infinite></s>"
               "</activeStates></relay-status>");
    RelayStatus status;
    std::string error;
    xmlNode* node = doc.Root();
    ASSERT_TRUE(status.Deserialize(node, error)) << error;
    EXPECT_EQ(status.GetRelayName(), board::relay_w2);
    EXPECT_EQ(status.GetActualState()->GetRelayCommand(), switchIO::command_on);
    ASSERT_NE(status.GetActualActiveState(), nullptr);
    EXPECT_EQ(status.GetActualActiveState()->GetPriority(), 1);
    const std::string text = status.ToString("SI");
    // Priority 3 comes directly after the heading although 2 stands first in the document, so the
    // text lists the higher priority first. A state without relayCommand shows command 0.
    EXPECT_NE(text.find("Delayed Switch States: relayCommand=0 priority=3"), std::string::npos);
}

struct XmlError {
    // Also becomes the last part of the test's name, so it must be unique and hold just letters,
    // digits and underscores.
    const char* name;
    const char* body; // the children of a version 1 relay-status element
    const char* error;
};

// GoogleTest finds this by argument lookup and prints the case by name; without it, a failure
// would show the struct's raw bytes.
void PrintTo(const XmlError& c, std::ostream* out) {
    *out << c.name;
}

class RelayStatusXmlErrors : public testing::TestWithParam<XmlError> {};

TEST_P(RelayStatusXmlErrors, FailWithTheReadersText) {
    // Version 1 is needed to get as far as the children: with another version the reader stops
    // earlier and leaves the error text empty.
    XmlDoc doc(std::string("<relay-status version=\"1\">") + GetParam().body + "</relay-status>");
    RelayStatus status;
    std::string error;
    xmlNode* node = doc.Root();
    EXPECT_FALSE(status.Deserialize(node, error));
    // The whole text is compared. An error from a state deep in a register, such as priority
    // invalid, must therefore reach the caller without anything added on the way up.
    EXPECT_EQ(error, GetParam().error);
}

#define STATE_WITH(child) "<activeStates><s>" child "</s></activeStates>"

// An empty actualState gives the text for a null node, while an empty state inside a register
// gives the one for missing children. power_4 is a name on the board, yet a relay status refuses
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayStatusXmlErrors,
    testing::Values(
        XmlError{"no_children", "", "no child elements in xml node"},
        XmlError{"unknown_relay", "<relayName>relay_x</relayName>", "unknown relay name"},
        XmlError{"power_group_is_no_relay", "<relayName>power_4</relayName>", "unknown relay name"},
        XmlError{"unknown_element", "<relayName>relay_s1</relayName><other/>", "unknown xml node"},
        XmlError{"text_between_elements", "<relayName>relay_s1</relayName>x", "unknown xml node"},
        XmlError{"empty_actual_state", "<actualState/>", "no xml node"},
        XmlError{"empty_state", "<activeStates><s/></activeStates>",
                 "no child elements in xml node"},
        XmlError{"unknown_command", STATE_WITH("<relayCommand>toggle</relayCommand>"),
                 "unknown relay command name"},
        XmlError{"negative_priority", STATE_WITH("<priority>-1</priority>"), "priority invalid"},
        XmlError{"priority_no_number", STATE_WITH("<priority>high</priority>"), "priority invalid"},
        XmlError{"activation_time",
                 STATE_WITH("<activationTime>2026-01-01 00:00:00</activationTime>"),
                 "activationTime invalid"},
        XmlError{"end_time", STATE_WITH("<endTime>soon</endTime>"), "endTime invalid"},
        XmlError{"infinite", STATE_WITH("<infinite>yes</infinite>"), "infinite invalid"},
        XmlError{"unknown_state_element", STATE_WITH("<colour/>"), "unknown xml node"}),
    [](const testing::TestParamInfo<XmlError>& info) { return info.param.name; });

TEST(RelayStatusXml, OtherVersionTracesAndLeavesTheErrorText) {
    TraceLog traces;
    XmlDoc doc("<relay-status version=\"2\"><relayName>relay_s1</relayName></relay-status>");
    RelayStatus status;
    std::string error;
    xmlNode* node = doc.Root();
    EXPECT_FALSE(status.Deserialize(node, error));
    EXPECT_EQ(error, "");
    // The relayName child is one the reader knows, so relay_none shows that a wrong version keeps
    // the children from being used.
    EXPECT_EQ(status.GetRelayName(), board::relay_none);
    EXPECT_TRUE(TraceLog::Has("SERVICE 903 1 RelayStatus::Deserialize invalid version 2"));

    xmlNode* none = nullptr;
    EXPECT_FALSE(status.Deserialize(none, error));
    EXPECT_EQ(error, "no xml node");
}

TEST(SwitchStateRegisterXml, KeepsTheFirstStateOfAPriorityAndTracesOtherVersions) {
    XmlDoc doc("<r><a><priority>2</priority><relayCommand>on</relayCommand></a>"
               "<b><priority>2</priority><relayCommand>off</relayCommand></b></r>");
    switchIO::SwitchStateRegister states;
    std::string error;
    xmlNode* node = doc.Root();
    ASSERT_TRUE(states.Deserialize(1, node, error));
    // The second state with priority 2 is dropped without an error: the read succeeds, one state
    // remains, and its command is on, from the first element.
    ASSERT_EQ(states.GetSwitchStateCount(), 1);
    EXPECT_EQ(states.GetSwitchState(2)->GetRelayCommand(), switchIO::command_on);

    TraceLog traces;
    EXPECT_FALSE(states.Deserialize(3, node, error));
    EXPECT_TRUE(TraceLog::Has("SERVICE 903 1 SwitchStateRegister::Deserialize invalid version 3"));
}

} // namespace
