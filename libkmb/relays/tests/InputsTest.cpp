/*
 * Tests the inputs node and its records. The board's values come from state files that the tests
 * write before they ask; the magnetic sensor goes through the test host, so its test sends a
 * request, hands in the reading itself and then collects the answer. The last test reads and
 * writes records alone, without a fixture. Time is moved by hand through the clock, so the timeout
 * is tested without waiting.
 */
#include "RelayTree.h"

#include "board/board.h"
#include "fwk/cClock.h"
#include "fwk/cSerializeBuffer.h"
#include "kmb/ccKmbFrequency.h"
#include "kmb/ccKmbMagSensor.h"
#include "kmb/ccKmbRM.h"
#include "kmb/ccKmbTestButton.h"
#include "switchio/ccMagneticSensorStatusResponse.h"
#include "treekit/xml.h"

#include <gtest/gtest.h>

namespace {

using relaytest::RelayFixture;

const char* const kInputs = "/pux/kmb/cls/inputs";

// Serialize is given a node called x and no name, so the element name in the result is the
// record's own. The text is cut after the first line, which holds the XML declaration.
std::string XmlOf(const fwk::ISerialize& object) {
    xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNode* node = xmlNewNode(nullptr, BAD_CAST "x");
    xmlDocSetRootElement(doc, node);
    EXPECT_TRUE(object.Serialize(node, ""));
    std::string text = xml::xmlDocToString(doc);
    xmlFreeDoc(doc);
    return text.substr(text.find('\n') + 1);
}

struct BoardCase {
    const char* method;
    const char* file;
    const char* content;
    const char* xml;
};

class InputMethodTest : public ::testing::TestWithParam<BoardCase> {};

TEST_P(InputMethodTest, AnswersWhatTheBoardReads) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    // The fixture is already running when the file is written, so the answer shows that the value
    // is read for the request and not kept from the start.
    ASSERT_TRUE(board::WriteStateFile(GetParam().file, GetParam().content));
    const auto answer = fixture.Ask("GET", kInputs, {{"method", GetParam().method}});
    ASSERT_TRUE(answer.success) << answer.reason;
    ASSERT_TRUE(answer.objects && answer.objects->size() == 1);
    EXPECT_EQ(GetParam().xml, XmlOf(*answer.objects->front()));
}

INSTANTIATE_TEST_SUITE_P(
    Board, InputMethodTest,
    ::testing::Values(
        BoardCase{"frequency", "frequency", "49.98",
                  "<frequency version=\"1\"><frequency>49.98</frequency></frequency>\n"},
        BoardCase{"rm1", "rm1", "1", "<rm1 version=\"1\"><rm1>true</rm1></rm1>\n"},
        BoardCase{"testbutton", "testbutton", "1",
                  "<testbutton version=\"1\"><pressed>true</pressed><short>false</short><long>"
                  "false</long><test>false</test></testbutton>\n"}),
    [](const auto& info) { return std::string(info.param.method); });

TEST(InputsNode, MagneticSensorThroughTheHost) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    EXPECT_EQ((std::vector<std::string>{"ccKmbInputs:inputs"}), fixture.Ask("GET", kInputs).ids);
    EXPECT_EQ("verb POST not supported in method rm1",
              fixture.Ask("POST", kInputs, {{"method", "rm1"}}).reason);

    auto pending = fixture.Send("GET", kInputs, {{"method", "magsensor"}});
    ASSERT_TRUE(pending.taken);
    EXPECT_EQ(1, fixture.relayHost.magSensorAsked);
    // One query at a time: the second waits its turn, neither refused nor lost.
    auto second = fixture.Send("GET", kInputs, {{"method", "magsensor"}});
    // Taken, yet the count below stays at 1: the host has not been asked for it.
    ASSERT_TRUE(second.taken);
    EXPECT_EQ(1, fixture.relayHost.magSensorAsked);

    ASSERT_TRUE(board::WriteStateFile("magsensor", "1 -2 3 24 1"));
    switchIO::ccMagneticSensorStatusResponse reading;
    reading.GetMagneticValuesFromSensor();
    reading.SetFuseTripped(true);
    // The reply is matched to its request by the tid.
    fixture.processor->HaveMagneticSensorStatus(pending.tid, reading);
    auto answer = fixture.Collect(pending);
    ASSERT_TRUE(answer.success);
    EXPECT_EQ(
        "<magsensor version=\"1\"><bx>1 uT</bx><by>-2 uT</by><bz>3 uT</bz><temp>24 Grad</temp>"
        "<fusetripped>true</fusetripped></magsensor>\n",
        XmlOf(*answer.objects->front()));
    EXPECT_EQ(2, fixture.relayHost.magSensorAsked) << "then the second is asked";
    fixture.processor->HaveMagneticSensorStatus(second.tid, reading);
    EXPECT_TRUE(fixture.Collect(second).success);

    // The host never answers: a timeout of 500 waits 2000 ms; a late answer is dropped.
    fixture.host.timeoutMs = 500;
    pending = fixture.Send("GET", kInputs, {{"method", "magsensor"}});
    // One millisecond before the limit the transaction is still open; the next one makes it 1999 +
    // 1 = 2000 and RunOnce ends it. The reading handed in afterwards must not turn the failure
    // into a success.
    fwk::cClock::Advance(1999);
    fixture.host.RunOnce(0);
    EXPECT_TRUE(fixture.inputs->TransactionIsActive());
    fwk::cClock::Advance(1);
    fixture.host.RunOnce(0);
    fixture.processor->HaveMagneticSensorStatus(pending.tid, reading);
    answer = fixture.Collect(pending);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ("transaction timeout", answer.reason);
}

TEST(InputRecords, XmlReadersAndByteForms) {
    kmb::ccKmbTestButton button;
    xmlDoc* doc = xml::xmlParseSafe("<testbutton/>");
    xmlNode* root = xmlDocGetRootElement(doc);
    std::string error;
    // Without child elements and version attribute the reader still succeeds and the flags stay
    // false.
    EXPECT_TRUE(button.Deserialize(root, error));
    EXPECT_FALSE(button.GetPressed() || button.GetShort() || button.GetLong() || button.GetTest());
    xmlFreeDoc(doc);

    kmb::ccKmbRM rm;
    doc = xml::xmlParseSafe("<rm1 version=\"2\"><rm1>true</rm1></rm1>");
    root = xmlDocGetRootElement(doc);
    EXPECT_FALSE(rm.Deserialize(root, error));
    EXPECT_EQ("invalid xml version 2", error);
    xmlFreeDoc(doc);

    kmb::ccKmbFrequency frequency;
    // The later of two equal elements wins, an unknown element is passed over and the root's name
    // f is not held against it.
    doc = xml::xmlParseSafe("<f><frequency>1</frequency><frequency>50.1</frequency><x/></f>");
    root = xmlDocGetRootElement(doc);
    EXPECT_TRUE(frequency.Deserialize(root, error));
    EXPECT_EQ("50.1", frequency.GetValue());
    EXPECT_EQ("type=ccKmbFrequency\r\nfrequency=50.1\r\n", frequency.ToString("SI"));
    EXPECT_EQ("", frequency.ToString(""));
    xmlFreeDoc(doc);

    kmb::ccKmbMagSensor sensor;
    // This record is written as XML but not read from it.
    xmlNode* none = nullptr;
    EXPECT_FALSE(sensor.Deserialize(none, error));
    EXPECT_EQ("not implemented", error);
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(sensor.Serialize(buffer));
    std::vector<unsigned char> bytes(buffer.Data(), buffer.Data() + buffer.Size());
    // A first byte of 2 makes the reader refuse the form, while the unchanged bytes below are
    // read.
    bytes[0] = 2;
    fwk::cSerializeBuffer other(bytes.data(), bytes.size());
    EXPECT_FALSE(sensor.Deserialize(other));
    fwk::cSerializeBuffer same(buffer.Data(), buffer.Size());
    EXPECT_TRUE(sensor.Deserialize(same));
}

} // namespace
