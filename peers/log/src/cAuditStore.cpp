/*
 * Stores audit records in an SQLite file, gathering them into one open transaction that Commit
 * closes. Add serializes a record and Insert puts it in the batch, with a copy in m_batch until
 * the commit succeeds. When the store cannot write, records move to m_waiting and are tried again,
 * in their order, by the next Add or Commit. Counts and limits per log are cached and dropped
 * after a rollback, and logs are cut to their limit at commit. Changing a limit, clearing and
 * querying commit the open batch first.
 */
#include "cAuditStore.h"

#include "journalio/AuditVocabulary.h"
#include "journalio/ccAuditRecord.h"

#include "fwk/cSerializeBuffer.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "peers/cSqlStatement.h"

#include <time.h>

namespace logd {

namespace {

// Deletes the ?2 oldest records of log ?1, walking its index from the oldest on.
const char* const kTrim = "DELETE FROM records WHERE id IN (SELECT id FROM records WHERE domain = ?1 "
                          "ORDER BY id LIMIT ?2)";

// The box's own log classes are always taken, however many other logs there are.
bool IsLogClass(const std::string& domain) {
    return domain == journalIO::kLogClassSystem || domain == journalIO::kLogClassConsumer ||
           domain == journalIO::kLogClassCalibration || domain == journalIO::kLogClassManufactor;
}

} // namespace

cAuditStore::cAuditStore() = default;

cAuditStore::~cAuditStore() {
    // The order matters: Commit still uses the prepared statements, and sqlite3_close refuses to
    // close a connection that has unfinalized statements. After a failed Open there is no batch,
    // and closing a null handle does nothing.
    Commit();
    m_insert.reset();
    m_trim.reset();
    sqlite3_close(m_db);
}

bool cAuditStore::Open(const std::string& path, unsigned int defaultMaxCount, std::string& error) {
    m_defaultMaxCount = defaultMaxCount;
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it carries the message and
        // has to be closed.
        error = "cannot open " + path + ": " + sqlite3_errmsg(m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // A write-ahead log lets a commit be one append; NORMAL keeps every committed
    // batch through a crash of the service.
    if (!Execute("PRAGMA journal_mode=WAL") || !Execute("PRAGMA synchronous=NORMAL") ||
        !Execute("CREATE TABLE IF NOT EXISTS logs (domain TEXT PRIMARY KEY, "
                 "max_count INTEGER NOT NULL)") ||
        !Execute("CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "domain TEXT NOT NULL, record BLOB NOT NULL)") ||
        !Execute("CREATE INDEX IF NOT EXISTS records_by_domain ON records (domain, id)")) {
        error = "cannot set up " + path + ": " + sqlite3_errmsg(m_db);
        return false;
    }
    m_insert = std::make_unique<peers::cSqlStatement>(m_db, "INSERT INTO records (domain, record) VALUES (?1, ?2)");
    m_trim = std::make_unique<peers::cSqlStatement>(m_db, kTrim);
    peers::cSqlStatement domains(m_db, "SELECT domain FROM logs UNION SELECT domain FROM records");
    // step ends as SQLITE_DONE only if the statement was prepared and every row was read. The
    // names found let logs from earlier runs pass Admit, and they take up places under kMaxLogs;
    // the box's own classes do not.
    int step = domains.Ok() ? SQLITE_ROW : SQLITE_ERROR;
    while (step == SQLITE_ROW && (step = domains.Step()) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(domains.Get(), 0);
        const std::string domain = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        if (!IsLogClass(domain)) {
            m_domains.insert(domain);
        }
    }
    if (!m_insert->Ok() || !m_trim->Ok() || step != SQLITE_DONE) {
        error = "cannot set up " + path + ": " + sqlite3_errmsg(m_db);
        return false;
    }
    ReadLastStored();
    return true;
}

void cAuditStore::ReadLastStored() {
    // The table's AUTOINCREMENT keeps the largest id ever given out.
    peers::cSqlStatement select(m_db, "SELECT seq FROM sqlite_sequence WHERE name = 'records'");
    if (select.Ok() && select.Step() == SQLITE_ROW) {
        m_lastStored = sqlite3_column_int64(select.Get(), 0);
    }
}

// Decides whether a log name may be used. A new name takes one of kMaxLogs places, and clearing
// the log does not give the place back.
bool cAuditStore::Admit(const std::string& domain, std::string& error) {
    if (IsLogClass(domain) || m_domains.count(domain) != 0) {
        return true;
    }
    if (domain.empty() || domain.size() > kMaxDomainLength) {
        error = "log name invalid";
    } else if (m_domains.size() >= kMaxLogs) {
        error = "too many logs";
    } else {
        m_domains.insert(domain);
        return true;
    }
    // The name may be anything a peer sent: only its length is traced.
    FWK_TRACE("LOGD", "024", 1, "new log refused: " + error,
              std::to_string(domain.size()) + " bytes");
    return false;
}

bool cAuditStore::Execute(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Ends a failed operation: traces SQLite's message before the rollback can replace it, drops the
// caches and returns false for the caller to pass on. It leaves m_batch alone, so Commit has to
// call WaitBatch afterwards to keep the records.
bool cAuditStore::Fail(const char* what, std::string& error) {
    FWK_TRACE("LOGD", "020", 1, std::string(what) + " failed", sqlite3_errmsg(m_db));
    if (sqlite3_get_autocommit(m_db) == 0) {
        Execute("ROLLBACK");
    }
    // What was rolled back is read from the file again.
    m_counts.clear();
    m_maxCounts.clear();
    error = "log store error";
    return false;
}

// Counts the log's rows once and then keeps the number in m_counts. The pointer leads into that
// cache, so callers can adjust the number, but it must not be used after m_counts is cleared.
bool cAuditStore::Count(const std::string& domain, long long*& count) {
    auto known = m_counts.find(domain);
    if (known == m_counts.end()) {
        peers::cSqlStatement select(m_db, "SELECT COUNT(*) FROM records WHERE domain = ?1");
        if (!select.Ok() || !select.Bind(1, domain) || select.Step() != SQLITE_ROW) {
            return false;
        }
        known = m_counts.emplace(domain, sqlite3_column_int64(select.Get(), 0)).first;
    }
    count = &known->second;
    return true;
}

long long cAuditStore::MaxCount(const std::string& domain) {
    auto known = m_maxCounts.find(domain);
    if (known == m_maxCounts.end()) {
        long long maxCount = m_defaultMaxCount;
        peers::cSqlStatement select(m_db, "SELECT max_count FROM logs WHERE domain = ?1");
        if (select.Ok() && select.Bind(1, domain) && select.Step() == SQLITE_ROW) {
            maxCount = sqlite3_column_int64(select.Get(), 0);
        }
        known = m_maxCounts.emplace(domain, maxCount).first;
    }
    return known->second;
}

// Cuts a log to its limit within the caller's transaction. With 1003 records and a limit of 1000
// the excess is 3: the three oldest go and the cached count falls to 1000.
bool cAuditStore::Trim(const std::string& domain) {
    long long* count = nullptr;
    if (!Count(domain, count)) {
        return false;
    }
    const long long excess = *count - MaxCount(domain);
    if (excess <= 0) {
        return true;
    }
    m_trim->Reset();
    if (!m_trim->Bind(1, domain) || !m_trim->Bind(2, excess) || m_trim->Step() != SQLITE_DONE) {
        return false;
    }
    *count -= sqlite3_changes(m_db);
    return true;
}

bool cAuditStore::InsertWaiting() {
    std::deque<std::pair<std::string, fwk::cData>> waiting;
    // Insert puts failed records back into m_waiting, so the loop walks a separate queue. After
    // the first failure the rest go back untried to keep the order: if B of A, B, C fails, B and C
    // wait again.
    waiting.swap(m_waiting);
    std::string error;
    bool writable = true;
    for (const auto& record : waiting) {
        if (writable) {
            writable = Insert(record.first, record.second, error);
        } else {
            Wait(record.first, record.second);
        }
    }
    return m_waiting.empty();
}

bool cAuditStore::Commit() {
    // The records that wait are older than those of the batch: they go in first.
    InsertWaiting();
    std::string error;
    // InsertWaiting may have opened a batch, so this is looked at only now.
    if (!m_batchOpen) {
        return m_waiting.empty();
    }
    m_batchOpen = false;
    bool trimmed = true;
    for (const std::string& domain : m_batchDomains) {
        // Trim stands first so that every log is trimmed even after one has failed.
        trimmed = Trim(domain) && trimmed;
    }
    m_batchDomains.clear();
    if (m_commitDelayMs > 0) {
        // tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
        const timespec hold{static_cast<time_t>(m_commitDelayMs / 1000),
                            static_cast<long>(m_commitDelayMs % 1000) * 1000000L};
        ::nanosleep(&hold, nullptr);
    }
    if (!trimmed || !Execute("COMMIT")) {
        Fail("commit", error);
        WaitBatch();
        return false;
    }
    m_batch.clear();
    ReadLastStored();
    if (m_waiting.empty() && m_lost > 0) {
        FWK_TRACE("LOGD", "023", 1,
                  std::to_string(m_lost) + " audit records lost while the store could not write", "");
        m_lost = 0;
    }
    return m_waiting.empty();
}

void cAuditStore::WaitBatch() {
    // The batch's records are older than those that wait already.
    std::deque<std::pair<std::string, fwk::cData>> later;
    later.swap(m_waiting);
    for (auto* records : {&m_batch, &later}) {
        for (const auto& record : *records) {
            Wait(record.first, record.second);
        }
    }
    m_batch.clear();
}

void cAuditStore::Wait(const std::string& domain, const fwk::cData& bytes) {
    if (m_waiting.size() >= kMaxWaiting) {
        ++m_lost;
        return;
    }
    m_waiting.emplace_back(domain, bytes);
}

// True means the record is in the open batch, not yet committed. After a store error the record
// waits here, unless m_waiting is full, so the caller must not add it again.
bool cAuditStore::Add(const journalIO::ccAuditRecord& record, std::string& error) {
    if (!Admit(record.GetDomain(), error)) {
        return false;
    }
    fwk::cSerializeBuffer bytes;
    record.Serialize(bytes);
    const fwk::cData data(bytes.Data(), bytes.Size());
    // Records keep their order: behind any that still wait.
    if (!m_waiting.empty() && !InsertWaiting()) {
        Wait(record.GetDomain(), data);
        error = "log store error";
        return false;
    }
    return Insert(record.GetDomain(), data, error);
}

bool cAuditStore::Insert(const std::string& domain, const fwk::cData& bytes, std::string& error) {
    if (!m_batchOpen) {
        if (!Execute("BEGIN")) {
            Wait(domain, bytes);
            return Fail("add", error);
        }
        m_batchOpen = true;
    }
    // Has to come before the insert: a first count taken afterwards would include the new row, and
    // the increment below would count it twice.
    long long* count = nullptr;
    if (!Count(domain, count)) {
        FWK_TRACE("LOGD", "022", 1, "record waits", sqlite3_errmsg(m_db));
        Wait(domain, bytes);
        error = "log store error";
        return false;
    }
    m_insert->Reset();
    const bool added = m_insert->Bind(1, domain) && m_insert->BindBlob(2, bytes.Data(), bytes.Size()) &&
                       m_insert->Step() == SQLITE_DONE;
    if (!added) {
        // The record waits for the next commit; the batch stays open for the others,
        // unless SQLite rolled it back (a full disk does): then its records wait too.
        FWK_TRACE("LOGD", "022", 1, "record waits", sqlite3_errmsg(m_db));
        // Autocommit is on again when SQLite has ended the transaction itself. The cached counts
        // include rows that are gone, and the batch has to join m_waiting before this newer record
        // does.
        if (sqlite3_get_autocommit(m_db) != 0) {
            m_batchOpen = false;
            m_batchDomains.clear();
            m_counts.clear();
            WaitBatch();
        }
        Wait(domain, bytes);
        error = "log store error";
        return false;
    }
    m_batch.emplace_back(domain, bytes);
    ++*count;
    m_batchDomains.insert(domain);
    return true;
}

bool cAuditStore::SetMaxCount(const std::string& domain, unsigned int maxCount,
                              std::string& error) {
    if (!Admit(domain, error)) {
        return false;
    }
    // SQLite does not nest transactions, so the open batch must end before BEGIN.
    Commit();
    if (!Execute("BEGIN")) {
        return Fail("set", error);
    }
    peers::cSqlStatement set(m_db, "INSERT INTO logs (domain, max_count) VALUES (?1, ?2) "
                         "ON CONFLICT (domain) DO UPDATE SET max_count = excluded.max_count");
    if (!set.Ok() || !set.Bind(1, domain) || !set.Bind(2, maxCount) || set.Step() != SQLITE_DONE) {
        return Fail("set", error);
    }
    // Set before Trim, which reads the limit from this cache: lowering it to 200 on a log of 500
    // deletes 300 at once. If a later step fails, Fail clears the cache again.
    m_maxCounts[domain] = maxCount;
    if (!Trim(domain) || !Execute("COMMIT")) {
        return Fail("set", error);
    }
    return true;
}

bool cAuditStore::Clear(const std::string& domain, std::string& error) {
    Commit();
    peers::cSqlStatement clear(m_db, "DELETE FROM records WHERE domain = ?1");
    if (!clear.Ok() || !clear.Bind(1, domain) || clear.Step() != SQLITE_DONE) {
        return Fail("clear", error);
    }
    // A log that is not counted yet stays so: clearing unknown names grows nothing.
    const auto known = m_counts.find(domain);
    if (known != m_counts.end()) {
        known->second = 0;
    }
    return true;
}

// Returns the log's records oldest first, an empty list for a log without any, and null on an
// error. The list passes to the caller.
fwk::s_list_iserialize* cAuditStore::Query(const std::string& domain, std::string& error) {
    Commit();
    peers::cSqlStatement select(m_db, "SELECT id, record FROM records WHERE domain = ?1 ORDER BY id");
    if (!select.Ok() || !select.Bind(1, domain)) {
        Fail("query", error);
        return nullptr;
    }
    auto* entries = new fwk::s_list_iserialize();
    int step = SQLITE_ROW;
    while ((step = select.Step()) == SQLITE_ROW) {
        const void* data = sqlite3_column_blob(select.Get(), 1);
        const int size = sqlite3_column_bytes(select.Get(), 1);
        fwk::cSerializeBuffer bytes(data, size > 0 ? static_cast<std::size_t>(size) : 0);
        auto* record = new journalIO::ccAuditRecord();
        if (!record->Deserialize(bytes)) {
            // A damaged row costs that record, not the log.
            FWK_TRACE("LOGD", "021", 1, "unreadable record skipped",
                      std::to_string(sqlite3_column_int64(select.Get(), 0)));
            record->Release();
            continue;
        }
        entries->push_back(record);
    }
    // Anything but SQLITE_DONE means the rows broke off early; a partial list is released instead
    // of returned.
    if (step != SQLITE_DONE) {
        entries->Release();
        Fail("query", error);
        return nullptr;
    }
    return entries;
}

} // namespace logd
