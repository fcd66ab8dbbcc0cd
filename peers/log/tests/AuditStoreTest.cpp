// The log service stand-in's record store, on a file of its own.
#include "cAuditStore.h"

#include "journalio/ccAuditRecord.h"

#include "fwk/cData.h"
#include "fwk/cTime.h"
#include "fwk/s_list_iserialize.h"
#include "fwktest/TempDir.h"
#include "fwktest/TraceCapture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace {

// Only domain and message vary; every other field, the time included, is fixed. Two calls with the
// same arguments therefore describe the same record, so a test can build its expected value afresh
// instead of keeping the one it stored.
journalIO::ccAuditRecord Record(const std::string& domain, const std::string& message) {
    return journalIO::ccAuditRecord(domain, "info", "Log.Read", "test", "anna", fwk::cData("\x01"),
                                    fwk::cTime::FromMilliSeconds(1000), message);
}

class AuditStore : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The 3 is the maximum for a log that has none of its own. Tests that add more than three
        // records to such a log see only the newest three.
        ASSERT_TRUE(m_store.Open(m_dir.File("audit.sqldb"), 3, error)) << error;
    }
    // The messages of a log, oldest first; "failed: <reason>" when the query fails.
    std::vector<std::string> Messages(const std::string& domain) {
        std::string error;
        // A null list means the query failed and `error` says why; an empty log gives an empty
        // list instead. The caller owns the list and must release it, so the messages are copied
        // out first.
        fwk::s_list_iserialize* entries = m_store.Query(domain, error);
        if (entries == nullptr) {
            return {"failed: " + error};
        }
        std::vector<std::string> messages;
        for (fwk::ISerialize* entry : *entries) {
            messages.push_back(static_cast<journalIO::ccAuditRecord*>(entry)->GetMessage());
        }
        entries->Release();
        return messages;
    }
    void Add(const std::string& domain, const std::string& message) {
        std::string error;
        EXPECT_TRUE(m_store.Add(Record(domain, message), error)) << error;
    }

    // Declared before the store, so it is destroyed after it: the directory outlives the open
    // database file.
    fwktest::TempDir m_dir;
    logd::cAuditStore m_store;
};

TEST_F(AuditStore, RecordsComeBackAsTheyWereHandedOver) {
    Add("system", "one");
    std::string error;
    fwk::s_list_iserialize* entries = m_store.Query("system", error);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 1u);
    // Compares the whole text of the record, not just its message, so a field lost or altered in
    // storage shows up.
    EXPECT_EQ(entries->front()->ToString(""), Record("system", "one").ToString(""));
    entries->Release();
}

TEST_F(AuditStore, ALogWithoutItsOwnMaximumKeepsTheDefaultNumberOfNewestRecords) {
    for (const char* message : {"1", "2", "3", "4", "5"}) {
        Add("system", message);
    }
    // Goes to a second log, to show that each log is counted by itself: it neither pushes out a
    // "system" record nor is trimmed with them.
    Add("consumer", "c");
    EXPECT_EQ(Messages("system"), (std::vector<std::string>{"3", "4", "5"}));
    std::string error;
    // Lowering the maximum trims at once, without waiting for the next record: 3, 4, 5 becomes 4,
    // 5.
    ASSERT_TRUE(m_store.SetMaxCount("system", 2, error));
    EXPECT_EQ(Messages("system"), (std::vector<std::string>{"4", "5"}));
    // Raising it brings nothing back. Record 3 stays gone, and the next record simply joins 4 and
    // 5.
    ASSERT_TRUE(m_store.SetMaxCount("system", 10, error));
    Add("system", "6");
    EXPECT_EQ(Messages("system"), (std::vector<std::string>{"4", "5", "6"}));
    EXPECT_EQ(Messages("consumer"), std::vector<std::string>{"c"});
}

TEST_F(AuditStore, AFullLogStaysAtItsMaximumOneCommitAfterAnotherAcrossAReopen) {
    std::string error;
    ASSERT_TRUE(m_store.SetMaxCount("system", 50, error));
    // Commits after every record, so the trim has to hold across many small commits and not just
    // within one. An ASSERT in here leaves only the lambda, not the test.
    const auto addCommitted = [this](int from, int to) {
        for (int i = from; i < to; ++i) {
            Add("system", std::to_string(i));
            ASSERT_TRUE(m_store.Commit());
        }
    };
    addCommitted(0, 120);
    std::vector<std::string> newest;
    // 120 records were added with a maximum of 50, so 0 to 69 are gone and 70 to 119 remain.
    for (int i = 70; i < 120; ++i) {
        newest.push_back(std::to_string(i));
    }
    EXPECT_EQ(Messages("system"), newest);

    // Another store on the same file learns how full the log is from the file.
    logd::cAuditStore reopened;
    // Opened with a default of 3, yet 50 records are expected below: the maximum set through the
    // first store is kept in the file and outranks the default.
    ASSERT_TRUE(reopened.Open(m_dir.File("audit.sqldb"), 3, error)) << error;
    for (int i = 120; i < 125; ++i) {
        ASSERT_TRUE(reopened.Add(Record("system", std::to_string(i)), error));
        ASSERT_TRUE(reopened.Commit());
    }
    fwk::s_list_iserialize* entries = reopened.Query("system", error);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 50u);
    // Records 0 to 124 were added in all, and 125 - 50 = 75 is the oldest one left.
    EXPECT_EQ(static_cast<journalIO::ccAuditRecord*>(entries->front())->GetMessage(), "75");
    fwk::ISerialize* last = nullptr;
    for (fwk::ISerialize* entry : *entries) {
        last = entry;
    }
    EXPECT_EQ(static_cast<journalIO::ccAuditRecord*>(last)->GetMessage(), "124");
    entries->Release();
}

// The newest stored id counts the records stored, committed ones only, and never goes
// back: a trim or a clear keeps it, and a reopened store reads it from the file.
TEST_F(AuditStore, TheNewestStoredIdCountsCommittedRecordsOnly) {
    EXPECT_EQ(m_store.LastStored(), 0);
    Add("system", "1");
    Add("system", "2");
    EXPECT_EQ(m_store.LastStored(), 0) << "not committed yet";
    ASSERT_TRUE(m_store.Commit());
    EXPECT_EQ(m_store.LastStored(), 2);
    for (const char* message : {"3", "4", "5"}) {
        Add("system", message);
    }
    ASSERT_TRUE(m_store.Commit());
    EXPECT_EQ(m_store.LastStored(), 5) << "past the log's maximum of 3";
    std::string error;
    ASSERT_TRUE(m_store.Clear("system", error)) << error;
    EXPECT_EQ(m_store.LastStored(), 5);

    logd::cAuditStore reopened;
    ASSERT_TRUE(reopened.Open(m_dir.File("audit.sqldb"), 3, error)) << error;
    EXPECT_EQ(reopened.LastStored(), 5);
    // The log is empty after the clear, but the new record gets id 6, not 1: ids are not used
    // again.
    ASSERT_TRUE(reopened.Add(Record("system", "6"), error)) << error;
    ASSERT_TRUE(reopened.Commit());
    EXPECT_EQ(reopened.LastStored(), 6);
}

TEST_F(AuditStore, LogNamesAreOnlyNames) {
    // Pasted into an SQL statement, this name would match every log or drop the table. The
    // "system" record must survive both the query and the clear.
    const std::string name = "x' OR '1'='1'; DROP TABLE records; --";
    Add(name, "odd");
    Add("system", "plain");
    EXPECT_EQ(Messages(name), std::vector<std::string>{"odd"});
    std::string error;
    ASSERT_TRUE(m_store.Clear(name, error));
    EXPECT_TRUE(Messages(name).empty());
    EXPECT_EQ(Messages("system"), std::vector<std::string>{"plain"});
}

TEST_F(AuditStore, ADamagedRowCostsOnlyItsRecord) {
    Add("system", "before");
    Add("system", "damaged");
    Add("system", "after");
    // The damage is done through a second connection, which sees only committed rows.
    ASSERT_TRUE(m_store.Commit());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_dir.File("audit.sqldb").c_str(), &db), SQLITE_OK);
    // Id 2 is the second record added to this fresh file. Its bytes are replaced by five that
    // cannot be read back as a record; the query must skip it and still succeed.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE records SET record = x'0300FFFFFF' WHERE id = 2", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(Messages("system"), (std::vector<std::string>{"before", "after"}));
}

// Another connection holding the write lock stands for a store that cannot write (a
// full disk): records wait, at most kMaxWaiting of them, and go in once it can again;
// what was left out is reported once.
TEST_F(AuditStore, RecordsWaitWhileTheStoreCannotWriteAndALossIsToldOnce) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_dir.File("audit.sqldb").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock right away; a plain BEGIN would leave it free until the
    // first write.
    auto lock = [&] { return sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); };
    auto unlock = [&] { return sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); };
    std::string error;
    ASSERT_EQ(lock(), SQLITE_OK);
    // False here means not written yet, not dropped: the record waits and turns up in the query
    // below.
    EXPECT_FALSE(m_store.Add(Record("system", "one"), error));
    EXPECT_FALSE(m_store.Add(Record("system", "two"), error));
    EXPECT_FALSE(m_store.Commit());
    EXPECT_TRUE(m_store.HasWaiting());
    ASSERT_EQ(unlock(), SQLITE_OK);
    // Added after the two waiting records, it must also be stored after them, so the order of
    // arrival holds.
    Add("system", "three");
    EXPECT_TRUE(m_store.Commit());
    EXPECT_FALSE(m_store.HasWaiting());
    EXPECT_EQ(Messages("system"), (std::vector<std::string>{"one", "two", "three"}));

    ASSERT_EQ(lock(), SQLITE_OK);
    // Five more than may wait. The results are ignored, since each Add fails while the lock is
    // held.
    for (std::size_t i = 0; i < logd::cAuditStore::kMaxWaiting + 5; ++i) {
        m_store.Add(Record("consumer", std::to_string(i)), error);
    }
    // Covers one failing and two successful commits, so a loss reported twice would show as a
    // second entry.
    fwktest::TraceCapture traces;
    EXPECT_FALSE(m_store.Commit());
    ASSERT_EQ(unlock(), SQLITE_OK);
    EXPECT_TRUE(m_store.Commit());
    EXPECT_TRUE(m_store.Commit());
    std::vector<std::string> told;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        if (entry.module == "LOGD" && entry.id == "023") {
            told.push_back(std::to_string(entry.level) + " " + entry.text);
        }
    }
    EXPECT_EQ(told, std::vector<std::string>{"1 5 audit records lost while the store could not write"});
    // When the queue is full, the newcomers are dropped, not the records already waiting. Records
    // 0 to 999 waited and 1000 to 1004 were lost; the default maximum of 3 then leaves 997 to 999.
    EXPECT_EQ(Messages("consumer"), (std::vector<std::string>{"997", "998", "999"})) << "the oldest wait";
    sqlite3_close(other);
}

} // namespace
