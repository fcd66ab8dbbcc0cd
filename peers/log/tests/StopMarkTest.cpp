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
    // A failed read gives "(none)", which no mark text equals, so a missing file and an empty one
    // stay apart.
    return fwk::cFile::ReadAll(path, bytes) ? bytes.ToByteString() : "(none)";
}

struct LeftCase {
    // Becomes part of the test's name, so it keeps to letters, digits and "_", as gtest requires,
    // and is unique within its suite.
    const char* name;
    const char* left; // null: no file
    bool unclean;
    // -1 when the file has text that fits neither form: the last run was unclean, but how many
    // records it held is unknown.
    long long held;
    long long lastStored;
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
    logd::cStopMark::Left left;
    // Both start at values the case does not expect, so the checks below pass only if Open itself
    // sets them.
    left.unclean = !c.unclean;
    left.held = -2;
    std::string error;
    ASSERT_TRUE(mark.Open(path, left, error)) << error;
    EXPECT_EQ(left.unclean, c.unclean);
    EXPECT_EQ(left.held, c.held);
    EXPECT_EQ(left.lastStored, c.lastStored);
    // This run's own mark, whatever the last one left.
    EXPECT_EQ(Content(path), "0000000000 0000000000000000000\n");
    // The new text replaces the old line rather than following it, so the file stays one line that
    // the next start can read.
    mark.Hold(7, 40);
    EXPECT_EQ(Content(path), "0000000007 0000000000000000040\n");
    // With nothing held the file goes, and the next start meets the "no_file" case, which counts
    // as clean.
    mark.Close(0, 47);
    EXPECT_EQ(Content(path), "(none)");
}

// Only a missing or an empty file counts as clean. A number is believed only when the whole text
// fits one form up to its line end: a damaged id makes the 12 before it unknown too.
INSTANTIATE_TEST_SUITE_P(
    Logd, StopMarkLeft,
    testing::Values(LeftCase{"no_file", nullptr, false, 0, -1},
                    LeftCase{"empty_file_of_a_start_that_died_at_once", "", false, 0, -1},
                    LeftCase{"none_held", "0000000000 0000000000000000031\n", true, 0, 31},
                    LeftCase{"twelve_held", "0000000012 0000000000000000031\n", true, 12, 31},
                    // The form of a run before the id was kept: the number alone.
                    LeftCase{"older_form_none_held", "0000000000\n", true, 0, -1},
                    LeftCase{"older_form_twelve_held", "0000000012\n", true, 12, -1},
                    LeftCase{"not_a_number", "00000x0012 0000000000000000031\n", true, -1, -1},
                    LeftCase{"id_not_a_number", "0000000012 00000000000000000x1\n", true, -1, -1},
                    LeftCase{"no_blank", "0000000012-0000000000000000031\n", true, -1, -1},
                    LeftCase{"no_line_end", "0000000012 0000000000000000031", true, -1, -1},
                    LeftCase{"older_form_no_line_end", "0000000012", true, -1, -1},
                    LeftCase{"longer", "0000000012\n0000000013\n", true, -1, -1}),
    [](const testing::TestParamInfo<LeftCase>& info) { return info.param.name; });

// Of the records a mark held, those the store does not have: a commit that ended after
// the mark was written stored some of them, which the newest id tells.
struct LostCase {
    const char* name;
    long long held;
    long long lastStored;
    long long lastStoredNow;
    long long lost;
};

class StopMarkLost : public testing::TestWithParam<LostCase> {};

TEST_P(StopMarkLost, CountsOnlyTheRecordsNotStored) {
    const LostCase c = GetParam();
    logd::cStopMark::Left left;
    left.unclean = true;
    left.held = c.held;
    left.lastStored = c.lastStored;
    EXPECT_EQ(left.Lost(c.lastStoredNow), c.lost);
}

// With 12 held at id 40, a newest id of 45 means 5 were stored since, so 12 - 5 = 7 are lost; 52
// leaves 0. Without a first id (-1), or with a store behind the mark (3 is below 40), the
// difference tells nothing and all 12 count as lost. An unknown number stays -1.
INSTANTIATE_TEST_SUITE_P(Logd, StopMarkLost,
                         testing::Values(LostCase{"none_stored_since", 12, 40, 40, 12},
                                         LostCase{"some_stored_since", 12, 40, 45, 7},
                                         LostCase{"all_stored_since", 12, 40, 52, 0},
                                         LostCase{"none_held", 0, 40, 40, 0},
                                         LostCase{"older_form_without_id", 12, -1, 52, 12},
                                         LostCase{"a_store_behind_the_mark", 12, 40, 3, 12},
                                         LostCase{"not_known", -1, -1, 40, -1}),
                         [](const testing::TestParamInfo<LostCase>& info) {
                             return info.param.name;
                         });

TEST(StopMark, AStopWithRecordsHeldLeavesTheirNumber) {
    fwktest::TempDir dir;
    const std::string path = dir.File("audit.sqldb.running");
    logd::cStopMark::Left left;
    std::string error;
    {
        logd::cStopMark mark;
        ASSERT_TRUE(mark.Open(path, left, error)) << error;
        // Three records are still held, so Close keeps the file, and the end of the scope, which
        // destroys the mark, must leave it too.
        mark.Close(3, 9);
    }
    EXPECT_EQ(Content(path), "0000000003 0000000000000000009\n");
    logd::cStopMark next;
    // The first Open found no file, so 3 and 9 can only come from what Close wrote.
    ASSERT_TRUE(next.Open(path, left, error)) << error;
    EXPECT_TRUE(left.unclean);
    EXPECT_EQ(left.held, 3);
    EXPECT_EQ(left.lastStored, 9);
}

TEST(StopMark, ALinkInItsPlaceIsNotFollowed) {
    fwktest::TempDir dir;
    const std::string target = dir.File("elsewhere");
    std::ofstream(target) << "keep";
    const std::string path = dir.File("audit.sqldb.running");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    logd::cStopMark mark;
    logd::cStopMark::Left left;
    std::string error;
    EXPECT_FALSE(mark.Open(path, left, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    // After a failed Open both calls must leave the link's target as it was.
    mark.Hold(5, 1);
    mark.Close(0, 1);
    EXPECT_EQ(Content(target), "keep");
}

} // namespace
