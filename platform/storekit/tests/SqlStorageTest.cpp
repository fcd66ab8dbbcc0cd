/*
 * Runs the storage against real database files: the key check across restarts, the durability
 * settings, transactions, and calls on a storage that failed to open. Where the class has no call
 * for something, the tests run SQL through its raw handle, so they see the same connection and its
 * settings.
 */
#include "storekit/cSqlStorage.h"

#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

namespace {

class StorageTest : public ::testing::Test {
protected:
    // Declared before the file name because members are initialised in this order and the name is
    // built from the directory. GoogleTest makes a new fixture for each test, so no test sees
    // another's database.
    fwktest::TempDir m_dir;
    std::string m_file = m_dir.File("store.sqldb");
};

TEST_F(StorageTest, KeyGuardsTheFileAndVersionSurvivesRestart) {
    std::string error;
    // Starts as true to show that SqlStart resets it; the default schema check creates nothing.
    bool created = true;
    {
        // The inner block destroys this storage, and so closes the file, before the next one opens
        // it; what is read later comes from the file and not from memory.
        sql::cSqlStorage storage(m_file, m_dir.Path());
        ASSERT_TRUE(storage.SqlStart("00ff", error, created)) << error;
        EXPECT_FALSE(created);
        ASSERT_TRUE(storage.SqlRetrieveVersion(error));
        EXPECT_EQ(0, storage.GetVersion());
        ASSERT_TRUE(storage.SqlSetVersion(9, error));
    }
    sql::cSqlStorage wrong(m_file, m_dir.Path());
    // Differs from the recorded key in the last character only. The later start with "00ff" also
    // shows that a refused key leaves the file and its version unchanged.
    EXPECT_FALSE(wrong.SqlStart("00fe", error, created));
    EXPECT_EQ("wrong database key", error);
    EXPECT_FALSE(wrong.IsOpen());

    sql::cSqlStorage right(m_file, m_dir.Path());
    ASSERT_TRUE(right.SqlStart("00ff", error, created)) << error;
    ASSERT_TRUE(right.SqlRetrieveVersion(error));
    EXPECT_EQ(9, right.GetVersion());
}

// A commit is on the disk before it returns (FULL, 2), in a write-ahead log.
TEST_F(StorageTest, CommitsAreDurable) {
    sql::cSqlStorage storage(m_file, m_dir.Path());
    std::string error;
    bool created = false;
    ASSERT_TRUE(storage.SqlStart("k", error, created)) << error;
    // The question has to go through the storage's own handle: `synchronous` is a setting of the
    // connection, so a second connection would report its own value. No row gives "", which fails
    // the comparison.
    const auto pragma = [&](const char* statement) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(storage.GetSqlDbh(), statement, -1, &stmt, nullptr);
        std::string value;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return value;
    };
    EXPECT_EQ("2", pragma("PRAGMA synchronous"));
    EXPECT_EQ("wal", pragma("PRAGMA journal_mode"));
}

TEST_F(StorageTest, RollbackUndoesAndCommitKeeps) {
    sql::cSqlStorage storage(m_file, m_dir.Path());
    std::string error;
    bool created = false;
    ASSERT_TRUE(storage.SqlStart("k", error, created));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(storage.GetSqlDbh(), "CREATE TABLE t (v INTEGER)", nullptr,
                                      nullptr, nullptr));
    auto count = [&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(storage.GetSqlDbh(), "SELECT COUNT(*) FROM t", -1, &stmt, nullptr);
        sqlite3_step(stmt);
        const int n = sqlite3_column_int(stmt, 0);
        // Finalized on each call, so no open read is left to get in the way of the transactions
        // that follow.
        sqlite3_finalize(stmt);
        return n;
    };
    ASSERT_TRUE(storage.SqlTransactionBegin());
    sqlite3_exec(storage.GetSqlDbh(), "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr);
    ASSERT_TRUE(storage.SqlTransactionRollback());
    EXPECT_EQ(0, count());
    ASSERT_TRUE(storage.SqlTransactionBegin());
    sqlite3_exec(storage.GetSqlDbh(), "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr);
    ASSERT_TRUE(storage.SqlTransactionEnd());
    EXPECT_EQ(1, count());
    // A commit without a transaction fails and says why.
    EXPECT_FALSE(storage.SqlTransactionEnd());
    // The preceding commit closed the transaction, so the second one has nothing to commit and
    // SQLite's message must still be readable.
    EXPECT_FALSE(storage.SqlLastError().empty());
}

TEST_F(StorageTest, ClosedStorageReportsIt) {
    // The parent folders do not exist, so the start fails and leaves the handle null; the calls
    // after it must report that by themselves.
    sql::cSqlStorage storage(m_dir.File("missing/dir/x.sqldb"), m_dir.Path());
    std::string error;
    bool created = false;
    EXPECT_FALSE(storage.SqlStart("k", error, created));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(storage.SqlTransactionBegin());
    EXPECT_EQ("database not open", storage.SqlLastError());
    EXPECT_FALSE(storage.SqlRetrieveVersion(error));
}

} // namespace
