// The README's command blocks, in order, on a fresh box started as scripts/run-box.sh
// starts it, from a folder that is the clone as a new user has it: each ends with exit
// status 0 and prints what the README says it prints. The switch-table example runs in
// the cron tier (ReadmeCronTest.cpp).
#include "Readme.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The reading is checked with EXPECT because ASSERT needs a function that returns void; after a
// failed read the caller still gets whatever blocks were left in the list.
std::vector<readme::Block> Blocks() {
    std::vector<readme::Block> blocks;
    std::string error;
    EXPECT_TRUE(readme::ReadBlocks(readme::ReadmeText(), blocks, error)) << error;
    return blocks;
}

// Every block the test names is in the README: a renamed block is not silently run or
// skipped in its place.
TEST(Readme, TheBlocksTheTestNamesAreThere) {
    const std::vector<readme::Block> blocks = Blocks();
    // An unreadable README ends the test here, instead of reporting each named block as missing on
    // top of it.
    ASSERT_FALSE(blocks.empty());
    for (const readme::Special& special : readme::SpecialBlocks()) {
        bool found = false;
        for (const readme::Block& block : blocks) {
            // Both the kind and the whole first line must agree, so a text block that happens to
            // open with the same line does not count.
            found = found || (block.kind == "sh" && block.FirstLine() == special.firstLine);
        }
        EXPECT_TRUE(found) << "no command block of the README begins with: " << special.firstLine;
    }
    // Passing true adds the blocks of the cron section, so a strictly larger count proves that the
    // heading was found and has at least one command block. Equal counts would mean that the
    // example is run in neither tier.
    EXPECT_LT(readme::CommandBlocks(blocks, false).size(),
              readme::CommandBlocks(blocks, true).size())
        << "no command block under the heading " << readme::kCronSection;
}

// One markdown text and what reading it must give. With read false, kinds stays empty.
struct ReadCase {
    const char* name;
    const char* markdown;
    bool read;
    std::vector<std::string> kinds; // of the blocks read
    std::string firstOutput;        // of the first block
};

// GoogleTest finds this by the argument's type and prints the case's name in messages; without it
// a failure would show the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadBlocks : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadBlocks, FencesAreReadByTheirKind) {
    std::vector<readme::Block> blocks;
    std::string error;
    ASSERT_EQ(readme::ReadBlocks(GetParam().markdown, blocks, error), GetParam().read) << error;
    std::vector<std::string> kinds;
    for (const readme::Block& block : blocks) {
        kinds.push_back(block.kind);
    }
    // This is compared after failed reads too, so a failure must leave no blocks behind. In
    // OutputAfterText the first fence is fine by itself, yet the list has to be empty.
    EXPECT_EQ(kinds, GetParam().kinds);
    if (!blocks.empty()) {
        EXPECT_EQ(blocks[0].output, GetParam().firstOutput);
    }
}

// A command block with no output fence after it has an empty output, as IndentedInAList expects.
// That case also keeps a blank line inside an indented fence.
INSTANTIATE_TEST_SUITE_P(
    Readme, ReadBlocks,
    testing::Values(
        ReadCase{"CommandAndItsOutput",
                 "# A\n```sh\necho hi\n```\n\n```output\nhi\n```\n",
                 true,
                 {"sh"},
                 "hi\n"},
        ReadCase{"IndentedInAList", "- item\n\n  ```sh\n  echo hi\n\n  ```\n", true, {"sh"}, ""},
        ReadCase{
            "TextIsNoCommand", "```text\nscm: run level 20 reached\n```\n", true, {"text"}, ""},
        ReadCase{"Unmarked", "```\nls\n```\n", false, {}, ""},
        ReadCase{"OtherKind", "```bash\nls\n```\n", false, {}, ""},
        ReadCase{"OutputAfterText", "```text\na\n```\n```output\na\n```\n", false, {}, ""},
        ReadCase{"NotClosed", "```sh\nls\n", false, {}, ""}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

struct MatchCase {
    const char* name;
    const char* expected;
    const char* actual;
    bool matches;
};

// Names the case in failure messages, as for ReadCase.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class Matches : public testing::TestWithParam<MatchCase> {};

TEST_P(Matches, DotsStandForAnyText) {
    EXPECT_EQ(readme::Matches(GetParam().expected, GetParam().actual), GetParam().matches)
        << "expected:\n"
        << GetParam().expected << "\nactual:\n"
        << GetParam().actual;
}

// Text between dots must be found in order and without sharing characters. In PartsDoNotOverlap
// "ab" uses the first two characters of "aba" and leaves "a", which cannot hold "ba". A line of
// dots alone may also stand for no line at all, its line end included.
INSTANTIATE_TEST_SUITE_P(
    Readme, Matches,
    testing::Values(MatchCase{"LineEndsAtTheEndAside", "1\n", "1", true},
                    MatchCase{"NoDotsWholeText", "1\n", "10\n", false},
                    MatchCase{"DotsInALine", "a...c\n", "abbc\n", true},
                    MatchCase{"DotsInALineOtherEnd", "a...c\n", "abbd\n", false},
                    MatchCase{"DotsLineForNoLines", "...\nmark\nrow\n", "mark\nrow\n", true},
                    MatchCase{"DotsLineForALine", "...\nmark\nrow\n", "own\nmark\nrow\n", true},
                    MatchCase{"MoreAfterTheLast", "...\nmark\nrow\n", "mark\nrow\nmore\n", false},
                    MatchCase{"DotsLineForLines", "a\n...\nb\n", "a\nx\ny\nb\n", true},
                    MatchCase{"PartsDoNotOverlap", "ab...ba\n", "aba\n", false},
                    MatchCase{"PartsInOrder", "x...y...z", "xzz", false},
                    MatchCase{"EveryPartFound", "x...y...z", "xyyzz", true}),
    [](const testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

TEST(Readme, EveryCommandBlockRunsOnAFreshBox) {
    const std::vector<readme::Block> blocks = Blocks();
    readme::Clone clone;
    // The ports are looked at before the start, as afterwards the box itself would hold them.
    const std::string taken = clone.TakenPort();
    if (!taken.empty()) {
        GTEST_SKIP() << "port " << taken << " is taken (another box running?): the README's "
                     << "commands use the box's own ports";
    }
    std::string started;
    // Nothing is run unless the box is up; the commands would otherwise fail one after another and
    // hide the reason in started.
    ASSERT_TRUE(clone.Start(started)) << started;
    readme::RunAndCheck(clone, readme::CommandBlocks(blocks, false), 120000);
}

} // namespace
