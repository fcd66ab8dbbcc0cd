// Setting the simulated board's clock.
#include "board/systime.h"
#include "board/board.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

namespace {

struct SystimeCase {
    const char* text;
    bool accepted;
};

// Each row starts in a new folder, so no systime file is left from the row before.
class Systime : public testing::TestWithParam<SystimeCase> {
protected:
    void SetUp() override { fwk::fwkProperties().SetStringForKey("board.dir", m_dir.Path()); }
    void TearDown() override { fwk::fwkProperties().RemoveKey("board.dir"); }
    fwktest::TempDir m_dir;
};

TEST_P(Systime, OnlyARealLocalTimeSetsTheClock) {
    const SystimeCase& c = GetParam();
    EXPECT_EQ(board::SetSystime(c.text), c.accepted);
    std::string kept;
    // A refused text must leave no file behind, so reading has to fail exactly where setting did.
    EXPECT_EQ(board::ReadStateFile("systime", kept), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(kept, c.text);
    }
}

// 2024 is a leap year and 2023 is not, which decides the two February 29 rows. The row with two
// blanks still has 19 characters, so it passes the length check and fails at index 11, where a
// digit is due.
const SystimeCase kSystimeCases[] = {
    {"2024-05-01 12:30:00", true},
    {"2024-02-29 23:59:59", true},
    {"2023-02-29 12:00:00", false},
    {"2024-04-31 12:00:00", false},
    {"2024-05-01 24:00:00", false},
    {"2024-05-01T12:30:00", false},
    {"2024-05-01  12:30:0", false},
    {"2024-05-01 12:30:00; reboot", false},
    {"2024-05-01 12:30:0x", false},
    {"+024-05-01 12:30:00", false},
    {"", false},
};
INSTANTIATE_TEST_SUITE_P(Board, Systime, testing::ValuesIn(kSystimeCases));

} // namespace
