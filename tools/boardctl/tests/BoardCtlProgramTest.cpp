// The boardctl program itself: usage without touching the board, the result line
// and the result as the exit code, and the magnetic sensor read in a loop.
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

class BoardCtlProgram : public testing::Test {
protected:
    void SetUp() override { ::setenv("BOX_BOARD_DIR", m_board.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("BOX_BOARD_DIR"); }

    // Runs boardctl to its end: the exit code and what it printed.
    std::pair<int, std::string> Run(const std::vector<std::string>& args) {
        fwktest::ChildProcess boardctl(fwktest::BinDir() + "/boardctl", args);
        const int code = boardctl.Wait(20000);
        return {code, boardctl.Output()};
    }

    fwktest::TempDir m_board;
};

TEST_F(BoardCtlProgram, EndsWithTheResultLineAndCode) {
    auto run = Run({});
    EXPECT_EQ(run.first, 0);
    EXPECT_EQ(run.second.rfind("Usage:\n", 0), 0u);
    EXPECT_EQ(run.second.find("ret="), std::string::npos);
    run = Run({"-?"});
    EXPECT_EQ(run.first, 0);
    EXPECT_EQ(run.second.find("ret="), std::string::npos);

    ASSERT_TRUE(Run({"eeprom", "bootwrite", "7"}).first == 7);
    run = Run({"eeprom", "bootread"});
    EXPECT_EQ(run.first, 7);
    EXPECT_EQ(run.second, "Bootbyte: 0x07\nret=7\n");
    run = Run({"relaiss", "on"});
    EXPECT_EQ(run.first, 255);
    EXPECT_EQ(run.second, "ret=-1\n");
}

TEST_F(BoardCtlProgram, ReadsTheMagneticSensorInALoop) {
    const auto run = Run({"magsensor", "-loop", "2"});
    EXPECT_EQ(run.first, 1);
    EXPECT_EQ(run.second, "Values: Bx= 0 uT\t, By= 0 uT\t, Bz= 0 uT\t, temp= 25\n"
                          "Values: Bx= 0 uT\t, By= 0 uT\t, Bz= 0 uT\t, temp= 25\nret=1\n");
}

} // namespace
