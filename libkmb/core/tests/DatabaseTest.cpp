// The resource database: creation, migration from every earlier schema version,
// the conversion of old rows through the host, start and stop.
#include "DatabaseFixture.h"

#include "fwk/cClock.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSHA_256.h"
#include "fwktest/TempDir.h"
#include "fwktest/TraceCapture.h"
#include "kmb/ccKmbNode.h"

#include <gtest/gtest.h>

namespace {

using kmbtest::QueryText;

// Takes its argument by value, so changing the separator leaves the caller's data alone. Without
// separators the text can be compared with what SQLite's hex() gives.
std::string Hex(fwk::cData data) {
    data.SetSeparator("");
    return data.ToString();
}

class Database : public kmbtest::DatabaseFixture {
protected:
    // The empty file name means that no defaults are imported, so these tests see the schema and
    // the factory data alone.
    bool Start(std::string& error) { return processor->Start("", error); }
    // Reads the file through a second connection, so it works while the processor runs, after it
    // stopped and after a failed start.
    std::string Version() { return QueryText(file, "PRAGMA user_version"); }
    // Traces of the schema check with this id.
    static std::vector<std::string> Traces(const fwktest::TraceCapture& capture,
                                           const std::string& module, const std::string& id) {
        std::vector<std::string> texts;
        for (const fwk::cTraceEntry& entry : capture.Entries()) {
            if (entry.module == module && entry.id == id) {
                texts.push_back(entry.text);
            }
        }
        return texts;
    }
};

TEST_F(Database, NewDatabaseIsCreatedAtVersion9) {
    fwktest::TraceCapture capture;
    std::string error;
    ASSERT_TRUE(Start(error)) << error;
    processor->Stop(false);
    EXPECT_EQ("9", Version());
    // The eleven tables of the first layout and swtprofiles. The name pattern keeps out the
    // sqlite_sequence table that AUTOINCREMENT brings along.
    EXPECT_EQ("12", Count("FROM sqlite_master WHERE type = 'table' AND name LIKE '%profiles'"));
    EXPECT_EQ("1", Count("FROM pragma_table_info('evprofiles') WHERE name = 'userid'"));
    EXPECT_EQ("1", Count("FROM pragma_table_info('evprofiles') WHERE name = 'archivestarttime'"));
    // The version column of a new database defaults to the current row format.
    EXPECT_EQ("1", QueryText(file, "SELECT dflt_value FROM pragma_table_info('swtprofiles') "
                                   "WHERE name = 'version'"));
    EXPECT_EQ("1", QueryText(file, "SELECT dflt_value FROM pragma_table_info('hanprofiles') "
                                   "WHERE name = 'version'"));
    // A new database has no old rows, so the host is neither asked to convert anything nor sent a
    // progress report.
    EXPECT_TRUE(host.converted.empty());
    EXPECT_TRUE(host.progress.empty());
    EXPECT_EQ(std::vector<std::string>{"CheckStructure: start version=9"},
              Traces(capture, "KMBSQL", "100"));
}

// One old database and what its migration must do: `rows` are the contents put into hanprofiles,
// `converted` the contents the host is handed, in that order, and `progress` its reports as phase
// and percent.
struct MigrationCase {
    const char* name;
    int version;
    std::vector<std::string> rows;
    std::vector<std::string> converted;
    std::vector<std::string> progress;
};

class Migration : public Database, public ::testing::WithParamInterface<MigrationCase> {};

TEST_P(Migration, ReachesVersion9StepByStep) {
    const MigrationCase& c = GetParam();
    // The file must be in place before Start, which would otherwise create a new database. The
    // fixture has only asked the processor for the file name so far.
    ASSERT_TRUE(kmbtest::BuildOldDatabase(file, c.version, c.rows));
    fwktest::TraceCapture capture;
    std::string error;
    ASSERT_TRUE(Start(error)) << error;
    processor->Stop(false);

    EXPECT_EQ("9", Version());
    EXPECT_EQ(c.converted, host.converted);
    // One tag for each converted row, so a row handed over twice would show here as well.
    EXPECT_EQ(std::vector<std::string>(c.converted.size(), "KMBOBJECT"), host.tags);
    EXPECT_EQ(c.progress, host.progress);
    // These come from the steps after 5 and 7. For later starting versions BuildOldDatabase has
    // already added them, so the checks hold for each case.
    EXPECT_EQ("1", Count("FROM pragma_table_info('evprofiles') WHERE name = 'userid'"));
    EXPECT_EQ("1", Count("FROM sqlite_master WHERE name = 'swtprofiles'"));
    // Old rows read 0 until converted, so the column defaults to 0 in an old database.
    EXPECT_EQ("0", QueryText(file, "SELECT dflt_value FROM pragma_table_info('hanprofiles') "
                                   "WHERE name = 'version'"));
    // Content, version and signature must change together: row "a" ends as "new:a" with version 1
    // and the SHA-256 of "new:a", not of "a". The cast is needed because SQLite never finds a TEXT
    // equal to a BLOB.
    for (const std::string& old : c.converted) {
        const std::string fresh = "new:" + old;
        fwk::cData digest;
        ASSERT_TRUE(fwk::cSHA_256().GetHash(fresh, digest));
        EXPECT_EQ("1", Count("FROM hanprofiles WHERE content = CAST('" + fresh +
                             "' AS BLOB) AND version = 1 AND hex(contentsignature) = '" +
                             Hex(digest) + "'"))
            << fresh;
    }
    // The trace names the version reached, not the one the file began with, and comes once.
    EXPECT_EQ(std::vector<std::string>{"CheckStructure: start version=9"},
              Traces(capture, "KMBSQL", "100"));
}

// A batch holds three rows: three rows give one report of 100, four give 3 of 4, so 75, and then
// 100. From V4 on the rows already carry version 1, so the host is not asked. The names become
// part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    OldVersions, Migration,
    ::testing::Values(
        MigrationCase{"V1", 1, {"a", "b"}, {"a", "b"}, {"convert 100"}},
        MigrationCase{"V2ThreeRowsOneBatch", 2, {"a", "b", "c"}, {"a", "b", "c"}, {"convert 100"}},
        MigrationCase{"V3FourRowsTwoBatches",
                      3,
                      {"a", "b", "c", "d"},
                      {"a", "b", "c", "d"},
                      {"convert 75", "convert 100"}},
        // A row without content cannot be converted: it is passed over, not
        // selected again and again.
        MigrationCase{"V3RowWithoutContent", 3, {"a", "", "b"}, {"a", "b"}, {"convert 100"}},
        MigrationCase{"V4", 4, {"a"}, {}, {}}, MigrationCase{"V5", 5, {"a"}, {}, {}},
        MigrationCase{"V6", 6, {}, {}, {}}, MigrationCase{"V7", 7, {}, {}, {}},
        MigrationCase{"V8", 8, {"a"}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// `reason` is what the host answers and `error` what Start must report; they differ when the host
// gives no reason.
struct RefusalCase {
    const char* name;
    std::vector<std::string> rows;
    const char* reason;
    const char* error;
    // Rows converted (row version 1) after the refusal.
    const char* convertedRows;
    std::vector<std::string> progress;
};

class Refusal : public Database, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, RollsBackTheBatchAndResumesLater) {
    const RefusalCase& c = GetParam();
    // From version 2 the step that adds the version column succeeds first and the conversion fails
    // after it, which is why the version stays at 3 below.
    ASSERT_TRUE(kmbtest::BuildOldDatabase(file, 2, c.rows));
    host.refuse = "b2";
    host.refusal = c.reason;
    std::string error;
    EXPECT_FALSE(Start(error));
    EXPECT_EQ(c.error, error);
    EXPECT_EQ("3", Version());
    EXPECT_EQ(c.convertedRows, Count("FROM hanprofiles WHERE version = 1"));
    EXPECT_EQ(c.progress, host.progress);
    // A failed migration keeps the file, since it holds the user's old rows.
    EXPECT_TRUE(fwk::cFile::Exists(file));

    // The next start resumes where the last one stopped.
    host.refuse.clear();
    // The same processor is started again without a Stop in between, so a failed start must leave
    // it ready for another.
    ASSERT_TRUE(Start(error)) << error;
    processor->Stop(false);
    EXPECT_EQ("9", Version());
    EXPECT_EQ(std::to_string(c.rows.size()), Count("FROM hanprofiles WHERE version = 1"));
}

// The last report repeats the share that stayed converted: with "b2" in the first batch that is 0
// of 3 rows, so 0. In SecondBatch "a", "b" and "c" are kept, 3 of 4, so 75 is reported after that
// batch and again after the refusal.
INSTANTIATE_TEST_SUITE_P(
    Host, Refusal,
    ::testing::Values(
        // The first row of the refused row's batch is rolled back with it.
        RefusalCase{
            "SecondRow", {"a", "b2", "c"}, "no such format", "no such format", "0", {"convert 0"}},
        // A refusal without a reason still fails the step.
        RefusalCase{"WithoutReason", {"a", "b2", "c"}, "", "convert failed", "0", {"convert 0"}},
        // Batches before the refused one stay converted.
        RefusalCase{"SecondBatch",
                    {"a", "b", "c", "b2"},
                    "no such format",
                    "no such format",
                    "3",
                    {"convert 75", "convert 75"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Database, CurrentDatabaseRunsNoStep) {
    std::string error;
    ASSERT_TRUE(Start(error)) << error;
    processor->Stop(false);
    // Capturing begins after the first run, so the traces of the creation do not count here.
    fwktest::TraceCapture capture;
    ASSERT_TRUE(Start(error)) << error;
    EXPECT_TRUE(Traces(capture, "KMBSQL", "001").empty());
    EXPECT_TRUE(Traces(capture, "KMBSQL", "030").empty());
    EXPECT_EQ(std::vector<std::string>{"CheckStructure: start version=9"},
              Traces(capture, "KMBSQL", "100"));
}

TEST_F(Database, FailedCreationLeavesNoHalfSchema) {
    // A file at version 0 that already holds a table of the schema.
    {
        // The storage lives only in this block, so it is gone before the processor opens the file.
        // No version is set, so the file stays at 0 and Start takes the creation path.
        sql::cSqlStorage storage(file, "");
        std::string error;
        bool created = false;
        ASSERT_TRUE(storage.SqlStart(kmbtest::TestKeyText(), error, created));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(storage.GetSqlDbh(), "CREATE TABLE hanprofiles (x)",
                                          nullptr, nullptr, nullptr));
    }
    fwktest::TraceCapture capture;
    std::string error;
    EXPECT_FALSE(Start(error));
    EXPECT_EQ("update failed", error);
    const std::vector<std::string> traces = Traces(capture, "KMBSQL", "011");
    // Asserted rather than expected because the next check reads the first trace.
    ASSERT_EQ(1u, traces.size());
    // Position 0 means that the trace begins with this text; more may follow it.
    EXPECT_EQ(0u, traces[0].find("update[0 step2] failed, error=table hanprofiles already exists"))
        << traces[0];
    EXPECT_EQ("0", Version());
    // The creation failed on hanprofiles, and no other table of the schema may remain: wanprofiles
    // stands for them here.
    EXPECT_EQ("0", Count("FROM sqlite_master WHERE name = 'wanprofiles'"));
}

TEST_F(Database, StopKeepsOrDeletesTheDatabase) {
    fwktest::TraceCapture capture;
    std::string error;
    ASSERT_TRUE(Start(error)) << error;
    ASSERT_NE(nullptr, processor->GetRoot());
    processor->Stop(false);
    EXPECT_EQ(nullptr, processor->GetRoot());
    EXPECT_TRUE(fwk::cFile::Exists(file));
    ASSERT_TRUE(Start(error)) << error;
    processor->Stop(true);
    // The two companion files of SQLite's write-ahead log must go as well, or they would outlive
    // the database they belong to.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_FALSE(fwk::cFile::Exists(file + suffix)) << suffix;
    }
    // The plain stop leaves a trailing space in its text. The third start is not stopped until the
    // fixture ends, so it adds no entry.
    EXPECT_EQ((std::vector<std::string>{"Stopped ", "Stopped with factorydefault"}),
              Traces(capture, "KMB", "201"));
    // The next start makes a new database.
    ASSERT_TRUE(Start(error)) << error;
    EXPECT_EQ("9", Version());
}

TEST_F(Database, StartWithoutKeyBuildsNothing) {
    // The host's own text must come back from Start unchanged. The fixture still calls Stop
    // afterwards, so stopping a processor that never opened has to work.
    host.keyError = "no key here";
    std::string error;
    EXPECT_FALSE(Start(error));
    EXPECT_EQ("no key here", error);
    EXPECT_EQ(nullptr, processor->GetRoot());
    EXPECT_FALSE(processor->IsOpen());
}

} // namespace
