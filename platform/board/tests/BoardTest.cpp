// The simulated board's state files.
#include "board/board.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every test gets a temporary folder of its own as "board.dir". The property lives outside the
// fixture, so TearDown removes it to keep it from reaching other tests.
class Board : public testing::Test {
protected:
    void SetUp() override { fwk::fwkProperties().SetStringForKey("board.dir", m_dir.Path()); }
    void TearDown() override { fwk::fwkProperties().RemoveKey("board.dir"); }
    fwktest::TempDir m_dir;
};

TEST_F(Board, RelayNamesAndTheirBoundedLookup) {
    // The table is indexed directly, while RelaisNameText also takes numbers outside it, such as 8
    // and -1, and answers "unknown".
    EXPECT_STREQ(board::_RelaisNameStrings[board::relay_w2], "relay_w2");
    EXPECT_STREQ(board::RelaisNameText(board::power_w), "power_w");
    EXPECT_STREQ(board::RelaisNameText(8), "unknown");
    EXPECT_STREQ(board::RelaisNameText(-1), "unknown");
}

TEST_F(Board, MagneticSensorReadsItsFile) {
    // No expected value below is 9, so an output left unwritten is noticed.
    int bx = 9, by = 9, bz = 9, temperature = 9, status = 9;
    // Without a file the call still succeeds, with status 1 and a zero reading.
    EXPECT_EQ(board::GetMagSensorValues(bx, by, bz, temperature, status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(bx, 0);

    ASSERT_TRUE(board::WriteStateFile("magsensor", "120 -40 3 31 0\n"));
    EXPECT_EQ(board::GetMagSensorValues(bx, by, bz, temperature, status), 0);
    EXPECT_EQ(bx, 120);
    EXPECT_EQ(by, -40);
    EXPECT_EQ(temperature, 31);
    EXPECT_EQ(status, 0);

    ASSERT_TRUE(board::WriteStateFile("magsensor", "garbage"));
    // Text that cannot be read shows in the result and in the status alike.
    EXPECT_EQ(board::GetMagSensorValues(bx, by, bz, temperature, status), -1);
    EXPECT_EQ(status, -1);
}

TEST_F(Board, RelaysLedsAndInputsAreFlagFiles) {
    // Starts as true so that the false for a relay without a file must come from the call.
    bool on = true;
    EXPECT_TRUE(board::GetRelaisState(board::relay_w1, on));
    EXPECT_FALSE(on);
    EXPECT_TRUE(board::SwitchRelais(board::relay_w1, true, 300));
    EXPECT_TRUE(board::GetRelaisState(board::relay_w1, on));
    EXPECT_TRUE(on);
    std::string text;
    ASSERT_TRUE(board::ReadStateFile("relay_w1", text));
    EXPECT_EQ(text, "1\n");
    // Power-step groups and "none" are no outputs of their own.
    EXPECT_FALSE(board::SwitchRelais(board::power_4, true, 300));
    EXPECT_FALSE(board::SwitchRelais(board::relay_none, true, 300));

    EXPECT_TRUE(board::SwitchLed(2, true));
    ASSERT_TRUE(board::ReadStateFile("led2", text));
    EXPECT_EQ(text, "1\n");

    bool pressed = true;
    EXPECT_TRUE(board::GetTestButtonState(pressed));
    EXPECT_FALSE(pressed);
    // Written without a line break, unlike the flags above, and still read as set.
    ASSERT_TRUE(board::WriteStateFile("testbutton", "1"));
    EXPECT_TRUE(board::GetTestButtonState(pressed));
    EXPECT_TRUE(pressed);
    // "yes" is no flag value: the getter fails and also clears the output.
    ASSERT_TRUE(board::WriteStateFile("rm1", "yes"));
    bool rm1 = true;
    EXPECT_FALSE(board::GetInputPinRM1(rm1));
    EXPECT_FALSE(rm1);
}

// An LED's flag makes a board folder that is not there yet, and replaces a longer text.
TEST_F(Board, AnLedMakesAMissingBoardFolder) {
    // The property now names a folder below the temporary one that nobody has made; TearDown
    // removes the property as usual.
    const std::string folder = m_dir.Path() + "/later";
    fwk::fwkProperties().SetStringForKey("board.dir", folder);
    EXPECT_TRUE(board::SwitchLed(3, true));
    std::string text;
    ASSERT_TRUE(board::ReadStateFile("led3", text));
    EXPECT_EQ(text, "1\n");
    // The longer text comes first because a write that did not truncate would leave "mething
    // longer" behind the new flag.
    ASSERT_TRUE(board::WriteStateFile("led3", "something longer\n"));
    EXPECT_TRUE(board::SwitchLed(3, false));
    ASSERT_TRUE(board::ReadStateFile("led3", text));
    EXPECT_EQ(text, "0\n");
    EXPECT_FALSE(board::SwitchLed(-1, true));
}

TEST_F(Board, EthernetDevicesAreFilesAndNamesStayInTheFolder) {
    EXPECT_FALSE(board::EthExists("eth0"));
    ASSERT_EQ(::mkdir((m_dir.Path() + "/net").c_str(), 0755), 0);
    // An empty file is enough for a device to exist; its content is not looked at here.
    ASSERT_TRUE(board::WriteStateFile("net/eth0", ""));
    EXPECT_TRUE(board::EthExists("eth0"));
    // Seen from net/, this path leads back to the existing file, so the false shows that the name
    // is refused and not that the file is missing.
    EXPECT_FALSE(board::EthExists("../net/eth0"));
    EXPECT_FALSE(board::EthExists(""));
    EXPECT_FALSE(board::WriteStateFile("../escape", "x"));
}

} // namespace
