// The log service's stop mark on a file of its own: what a start learns from the file
// the last run left, and what it leaves for the next.
#include "cStopMark.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace {

std::string Content(const std::string& path) {
    fwk::cData bytes;
    return fwk::cFile::ReadAll(path, bytes) ? bytes.ToByteString() : "(none)";
}

struct LeftCase {
    const char* name;
    const char* left; // null: no file
    bool unclean;
    long long held;
};

class StopMarkLeft : public testing::TestWithParam<LeftCase> {};

TEST_P(StopMarkLeft, TellsTheStartHowTheLastRunEnded) {
    const LeftCase c = GetParam();
    fwktest::TempDir dir;
    const std::string path = dir.File("audit.sqldb.running");
    if (c.left != nullptr) {
        std::ofstream(path) << c.left;
    }
    logd::cStopMark mark;
    bool unclean = !c.unclean;
    long long held = -2;
    std::string error;
    ASSERT_TRUE(mark.Open(path, unclean, held, error)) << error;
    EXPECT_EQ(unclean, c.unclean);
    EXPECT_EQ(held, c.held);
    // This run's own mark, whatever the last one left.
    EXPECT_EQ(Content(path), "0000000000\n");
    mark.Hold(7);
    EXPECT_EQ(Content(path), "0000000007\n");
    mark.Close(0);
    EXPECT_EQ(Content(path), "(none)");
}

INSTANTIATE_TEST_SUITE_P(
    Logd, StopMarkLeft,
    testing::Values(LeftCase{"no_file", nullptr, false, 0},
                    LeftCase{"empty_file_of_a_start_that_died_at_once", "", false, 0},
                    LeftCase{"none_held", "0000000000\n", true, 0},
                    LeftCase{"twelve_held", "0000000012\n", true, 12},
                    LeftCase{"not_a_number", "00000x0012\n", true, -1},
                    LeftCase{"no_line_end", "0000000012", true, -1},
                    LeftCase{"longer", "0000000012\n0000000013\n", true, -1}),
    [](const testing::TestParamInfo<LeftCase>& info) { return info.param.name; });

TEST(StopMark, AStopWithRecordsHeldLeavesTheirNumber) {
    fwktest::TempDir dir;
    const std::string path = dir.File("audit.sqldb.running");
    bool unclean = true;
    long long held = -1;
    std::string error;
    {
        logd::cStopMark mark;
        ASSERT_TRUE(mark.Open(path, unclean, held, error)) << error;
        mark.Close(3);
    }
    EXPECT_EQ(Content(path), "0000000003\n");
    logd::cStopMark next;
    ASSERT_TRUE(next.Open(path, unclean, held, error)) << error;
    EXPECT_TRUE(unclean);
    EXPECT_EQ(held, 3);
}

TEST(StopMark, ALinkInItsPlaceIsNotFollowed) {
    fwktest::TempDir dir;
    const std::string target = dir.File("elsewhere");
    std::ofstream(target) << "keep";
    const std::string path = dir.File("audit.sqldb.running");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    logd::cStopMark mark;
    bool unclean = false;
    long long held = 0;
    std::string error;
    EXPECT_FALSE(mark.Open(path, unclean, held, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    mark.Hold(5);
    mark.Close(0);
    EXPECT_EQ(Content(target), "keep");
}

} // namespace
