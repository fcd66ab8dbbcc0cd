#pragma once

#include "fwk/cData.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

struct sqlite3;

namespace fwk {
class s_list_iserialize;
}

namespace journalIO {
class ccAuditRecord;
}

namespace peers {
class cSqlStatement;
}

namespace logd {

// The audit records of every log in one SQLite file (write-ahead log), each log
// holding at most its maximum number of records (the newest ones). Records are kept
// in their byte form, so they come back exactly as they were handed over. Added
// records gather in one open transaction until Commit, which the service calls once
// per turn of its loop: a burst costs one commit per turn, not one per record. The
// store knows how many records each log holds, so the trim deletes just the oldest
// records past the maximum: a record costs the same in an empty log and a full one.
// The store keeps at most kMaxLogs logs besides the box's own log classes, each named
// with at most kMaxDomainLength bytes: a peer cannot make it grow by new names.
class cAuditStore {
public:
    // A few dozen logs are plenty: the box writes to its four log classes.
    static constexpr std::size_t kMaxLogs = 32;
    static constexpr std::size_t kMaxDomainLength = 64;

    cAuditStore();
    ~cAuditStore();
    cAuditStore(const cAuditStore&) = delete;
    cAuditStore& operator=(const cAuditStore&) = delete;

    // Opens or creates the file. `defaultMaxCount` bounds a log whose maximum was
    // never set.
    bool Open(const std::string& path, unsigned int defaultMaxCount, std::string& error);
    // Holds every commit this long before it writes: a slow disk, for tests.
    void SetCommitDelay(unsigned int ms) { m_commitDelayMs = ms; }

    // Adds the record to the open batch (opening one); on failure the record waits
    // for the next commit and the batch goes on. `error` is then a reason fit for a
    // peer; the details are traced.
    bool Add(const journalIO::ccAuditRecord& record, std::string& error);
    // Adds the records that wait, oldest first, trims the logs the batch added to and
    // commits it; false (traced) when the batch could not be written, whose records
    // then wait. While the file cannot be written (a full disk) at most kMaxWaiting
    // records wait; the number of those left out is traced once at level 1 when a
    // commit succeeds again.
    bool Commit();
    bool HasWaiting() const { return !m_waiting.empty(); }
    // The records accepted and not committed: those that wait, those of the open batch
    // and those left out while the file could not be written.
    std::size_t Unstored() const { return m_waiting.size() + m_batch.size() + m_lost; }
    // The id of the newest record the file has stored, also when it has been trimmed or
    // cleared since: ids only grow, one per record stored.
    long long LastStored() const { return m_lastStored; }
    static constexpr std::size_t kMaxWaiting = 1000;
    // Each commits the open batch first and is then one transaction of its own: on
    // failure nothing of it has changed.
    bool SetMaxCount(const std::string& domain, unsigned int maxCount, std::string& error);
    bool Clear(const std::string& domain, std::string& error);
    // A new list (the caller's) of the log's records, oldest first, or null.
    fwk::s_list_iserialize* Query(const std::string& domain, std::string& error);

private:
    bool Execute(const char* sql);
    bool Fail(const char* what, std::string& error);
    bool Trim(const std::string& domain);
    // True when records may go to the log `domain`, which it then counts; otherwise
    // false with the reason, traced.
    bool Admit(const std::string& domain, std::string& error);
    // Inserts into the open batch (opening one); a record that cannot be inserted waits.
    bool Insert(const std::string& domain, const fwk::cData& bytes, std::string& error);
    void Wait(const std::string& domain, const fwk::cData& bytes);
    // The records of a batch that was lost wait, before those that wait already.
    void WaitBatch();
    // Inserts the records that wait, oldest first, until one fails; true when none waits.
    bool InsertWaiting();
    // The number of records of a log and its maximum, read from the file the first
    // time a log is met (and again after a failed transaction); false when they
    // cannot be read.
    bool Count(const std::string& domain, long long*& count);
    long long MaxCount(const std::string& domain);
    // Reads the newest id from the file; kept as it was when it cannot be read.
    void ReadLastStored();

    sqlite3* m_db = nullptr;
    std::unique_ptr<peers::cSqlStatement> m_insert;
    std::unique_ptr<peers::cSqlStatement> m_trim;
    std::map<std::string, long long> m_counts;
    std::map<std::string, long long> m_maxCounts;
    unsigned int m_defaultMaxCount = 0;
    bool m_batchOpen = false;
    std::set<std::string> m_batchDomains;
    // Every log the file has, with records or a maximum, but the log classes.
    std::set<std::string> m_domains;
    // The records of the open batch, to wait again when it cannot be committed.
    std::deque<std::pair<std::string, fwk::cData>> m_batch;
    std::deque<std::pair<std::string, fwk::cData>> m_waiting;
    std::size_t m_lost = 0;
    long long m_lastStored = 0;
    unsigned int m_commitDelayMs = 0;
};

} // namespace logd
