// The switch-table blacklist and its file: its bound drops the oldest id first, and
// whatever lies at the file's path when the relay manager starts (a damaged or
// over-long file, a link, a pipe, a folder) gives the ids it holds whole and an error
// trace, leaves the file as it was, and is replaced whole at the next change.
#include "switchtableBlacklist.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwktest/TempDir.h"
#include "fwktest/TraceCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using switchYard::cSwtProfileBlacklist;

std::string ReadText(const std::string& path) {
    fwk::cData data;
    return fwk::cFile::ReadAll(path, data) ? data.ToByteString() : "(none)";
}

std::vector<std::string> Numbered(const std::string& prefix, std::size_t count) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < count; ++i) {
        ids.push_back(prefix + std::to_string(i));
    }
    return ids;
}

std::string Lines(const std::vector<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) {
        text += id + "\n";
    }
    return text;
}

class Blacklist : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0); }
    std::string Folder() const { return m_dir.File("cron"); }
    std::string Path() const { return m_dir.File("cron/switchtable.blacklist"); }
    // The level-1 traces of the blacklist while `load` ran.
    std::vector<std::string> Load(cSwtProfileBlacklist& list) {
        fwktest::TraceCapture traces;
        list.Load(Path());
        std::vector<std::string> errors;
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            if (entry.level == 1) {
                EXPECT_EQ(entry.module + " " + entry.id, "SWITCHTABLE 056");
                EXPECT_EQ(entry.detail, Path()) << "it names the file";
                errors.push_back(entry.text);
            }
        }
        return errors;
    }

    fwktest::TempDir m_dir;
};

TEST_F(Blacklist, ItsBoundDropsTheOldestIdAndARepeatedIdIsTheNewest) {
    cSwtProfileBlacklist list;
    ASSERT_TRUE(Load(list).empty());
    for (const std::string& id : Numbered("t", cSwtProfileBlacklist::kMaxIds)) {
        list.Add(id);
    }
    list.Add("t0");
    list.Add("new");
    EXPECT_EQ(list.Ids().size(), cSwtProfileBlacklist::kMaxIds);
    EXPECT_FALSE(list.Contains("t1")) << "the oldest went";
    EXPECT_TRUE(list.Contains("t0")) << "named again, it is the newest but one";
    EXPECT_EQ(list.Ids().back(), "new");
    EXPECT_TRUE(list.Remove("t2"));
    EXPECT_FALSE(list.Remove("t2"));
    std::string error;
    ASSERT_TRUE(list.Save(error)) << error;

    cSwtProfileBlacklist again;
    EXPECT_TRUE(Load(again).empty());
    EXPECT_EQ(again.Ids(), list.Ids());
}

// Only table ids go into the file, each on a line of its own: a table of another id
// has no rows that could run after a restart.
TEST_F(Blacklist, OnlyTableIdsAreWritten) {
    cSwtProfileBlacklist list;
    Load(list);
    for (const char* id : {"a", "night 1", "x\ny", "-x", "b"}) {
        list.Add(id);
    }
    EXPECT_TRUE(list.Contains("night 1"));
    std::string error;
    ASSERT_TRUE(list.Save(error)) << error;
    EXPECT_EQ(ReadText(Path()), "a\nb\n");
    struct stat status {};
    ASSERT_EQ(::lstat(Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

struct Found {
    const char* name;
    // Puts something at the path, given the path and a file beside it.
    std::function<void(const std::string& path, const std::string& other)> plant;
    std::vector<std::string> ids;
    // What the error trace says; empty: no trace.
    const char* error;
};

class AtThePath : public Blacklist, public testing::WithParamInterface<Found> {};

TEST_P(AtThePath, GivesTheIdsItHoldsWholeAndLeavesTheRest) {
    const std::string other = m_dir.File("other");
    std::ofstream(other) << "planted\n";
    GetParam().plant(Path(), other);
    struct stat before {};
    const bool there = ::lstat(Path().c_str(), &before) == 0;
    // A pipe is never read here: it would wait for a writer.
    const bool file = there && S_ISREG(before.st_mode);
    const std::string text = file ? ReadText(Path()) : "";

    cSwtProfileBlacklist list;
    const std::vector<std::string> errors = Load(list);
    EXPECT_EQ(list.Ids(), GetParam().ids);
    const std::string error = GetParam().error;
    if (error.empty()) {
        EXPECT_TRUE(errors.empty()) << errors.at(0);
    } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(error), std::string::npos) << errors[0];
    }
    struct stat after {};
    EXPECT_EQ(::lstat(Path().c_str(), &after) == 0, there);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (file) {
        EXPECT_EQ(ReadText(Path()), text) << "left as it was";
    }

    // The next change replaces it whole, never through a link.
    list.Add("next");
    std::string reason;
    if (there && S_ISDIR(before.st_mode)) {
        EXPECT_FALSE(list.Save(reason));
        EXPECT_NE(reason.find("The switch-table blacklist cannot be saved in " + Path()),
                  std::string::npos)
            << reason;
        return;
    }
    ASSERT_TRUE(list.Save(reason)) << reason;
    std::vector<std::string> ids = GetParam().ids;
    ids.push_back("next");
    if (ids.size() > cSwtProfileBlacklist::kMaxIds) {
        ids.erase(ids.begin());
    }
    EXPECT_EQ(ReadText(Path()), Lines(ids));
    EXPECT_EQ(ReadText(other), "planted\n");
}

const std::vector<std::string> kTooMany = Numbered("i", cSwtProfileBlacklist::kMaxIds + 76);
// Ids of the longest length, more than the file's bound holds.
const std::vector<std::string> kTooLong = Numbered(std::string(60, 'x'), 1200);

INSTANTIATE_TEST_SUITE_P(
    Files, AtThePath,
    testing::Values(
        Found{"Nothing", [](const std::string&, const std::string&) {}, {}, ""},
        Found{"AWholeFile",
              [](const std::string& path, const std::string&) { std::ofstream(path) << "a\nb\n"; },
              {"a", "b"},
              ""},
        Found{"AnEmptyFile",
              [](const std::string& path, const std::string&) { std::ofstream(path) << ""; },
              {},
              ""},
        Found{"ALineCutShort",
              [](const std::string& path, const std::string&) { std::ofstream(path) << "a\nb"; },
              {"a"},
              "damaged: 1 lines left out"},
        Found{"LinesThatAreNoIds",
              [](const std::string& path, const std::string&) {
                  std::ofstream(path) << "a\nnight 1\n-x\n\n" << std::string(65, 'y') << "\nb\n";
              },
              {"a", "b"},
              "damaged: 4 lines left out"},
        Found{
            "ARepeatedId",
            [](const std::string& path, const std::string&) { std::ofstream(path) << "a\nb\na\n"; },
            {"a", "b"},
            "damaged: 1 lines left out"},
        Found{"BinaryBytes",
              [](const std::string& path, const std::string&) {
                  std::ofstream(path) << std::string("\0\xff\x1b[2J\n", 7) << "a\n";
              },
              {"a"},
              "damaged: 1 lines left out"},
        Found{"MoreIdsThanItHolds",
              [](const std::string& path, const std::string&) {
                  std::ofstream(path) << Lines(kTooMany);
              },
              std::vector<std::string>(kTooMany.begin() + 76, kTooMany.end()),
              "more than 1024 ids: the oldest 76 left out"},
        Found{"LongerThanItsBound",
              [](const std::string& path, const std::string&) {
                  std::ofstream(path) << Lines(kTooLong);
              },
              // Its last 66560 bytes hold more than 1024 whole lines.
              std::vector<std::string>(kTooLong.end() - 1024, kTooLong.end()),
              "longer than 66560 bytes, only its last lines are read"},
        Found{"ALink",
              [](const std::string& path, const std::string& other) {
                  ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
              },
              {},
              "not read: it is a link"},
        Found{"APipe",
              [](const std::string& path, const std::string&) {
                  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
              },
              {},
              "not read: it is not a file"},
        Found{"AFolder",
              [](const std::string& path, const std::string&) {
                  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
              },
              {},
              "not read: it is not a file"}),
    [](const testing::TestParamInfo<Found>& info) { return info.param.name; });

// In a folder others may write (where the relay manager does not start), nothing is
// taken from it.
TEST_F(Blacklist, AFolderOthersMayWriteIsNotRead) {
    std::ofstream(Path()) << "a\n";
    ASSERT_EQ(::chmod(Folder().c_str(), 0777), 0);
    cSwtProfileBlacklist list;
    const std::vector<std::string> errors = Load(list);
    EXPECT_TRUE(list.Ids().empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("may be written by others"), std::string::npos) << errors[0];
}

} // namespace
