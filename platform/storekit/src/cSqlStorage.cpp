/*
 * Opens one SQLite connection, proves the key against a salted digest kept in the file, and then
 * lets the owner's schema check run. SqlStart drives this order, and a failure at any step closes
 * the connection again. The later calls share that one handle, whose null value means "not open".
 * Error texts are read from the connection, so they must be copied out before it is closed or used
 * again.
 */
#include "storekit/cSqlStorage.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cSHA_256.h"
#include "fwk/cTracepoint.h"

#include <fstream>

namespace sql {

namespace {
// Length of the salt for a new file. An existing file is checked with the salt stored in it, at
// its stored length, so a change here affects new files only.
constexpr std::size_t kSaltSize = 16;

// The busy wait for a database another process holds locked: long enough for a
// short write of the other side, short enough not to stall the loop for long.
constexpr int kBusyTimeoutMs = 2000;

// Finalizes on every way out of a function, early error returns included. After a failed prepare
// the pointer is null, which sqlite3_finalize accepts.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// SHA-256 over the salt bytes followed by the key bytes. The order and the hash are part of the
// file format: with either changed, existing files would answer "wrong database key".
fwk::cData Digest(const fwk::cData& salt, const std::string& key) {
    fwk::cData input = salt;
    input.Append(key.data(), key.size());
    fwk::cData digest;
    fwk::cSHA_256().GetHash(input, digest);
    return digest;
}

bool RandomSalt(fwk::cData& salt) {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[kSaltSize];
    // A short read counts as a failure, and the caller's salt is then left as it was, so no partly
    // filled salt is stored.
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        return false;
    }
    salt.Assign(bytes, sizeof bytes);
    return true;
}
} // namespace

cSqlStorage::cSqlStorage(const std::string& fileName, const std::string& /*tempDir*/)
    : m_fileName(fileName) {}

cSqlStorage::~cSqlStorage() {
    SqlStop();
}

// Works on the current handle and drops the message; callers that need the reason ask SqlLastError
// before running anything else on the connection.
bool cSqlStorage::Exec(const char* statement) {
    return sqlite3_exec(m_dbh, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool cSqlStorage::SqlStart(const std::string& key, std::string& error, bool& created) {
    error.clear();
    created = false;
    // A second start on the same object begins from a closed state, with the version back at -1.
    SqlStop();
    // The database holds users' password digests: its files are for the owner alone,
    // made so before SQLite opens them (SQLite gives its WAL files the database's mode).
    if (!fwk::cFile::KeepPrivate(m_fileName, true) ||
        !fwk::cFile::KeepPrivate(m_fileName + "-wal", false) ||
        !fwk::cFile::KeepPrivate(m_fileName + "-shm", false)) {
        error = "cannot make the database private";
    } else if (sqlite3_open_v2(m_fileName.c_str(), &m_dbh,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and the reason is read from
        // it; the SqlStop below closes it. Only when it could not allocate one is the pointer
        // null.
        error = m_dbh != nullptr ? sqlite3_errmsg(m_dbh) : "out of memory";
    } else {
        sqlite3_busy_timeout(m_dbh, kBusyTimeoutMs);
        // FULL: a commit reaches the disk before it is answered, so a power cut keeps
        // every accepted change. Writes are rare (profiles, users, switch tables).
        if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=FULL") ||
            !Exec("PRAGMA temp_store=MEMORY")) {
            error = SqlLastError();
        }
    }
    // The order matters: the owner's schema code runs only after the key matched, so a start with
    // a wrong key never reaches the owner's tables.
    if (error.empty() && CheckKey(key, error) && SqlCheckStructure(error, created)) {
        FWK_TRACE("STOREKIT", "001", 0, "database open", m_fileName);
        return true;
    }
    FWK_TRACE("STOREKIT", "002", 1, "database start failed, error=" + error, m_fileName);
    SqlStop();
    return false;
}

// Compares the key with the stored row, or records it when the table is still empty. Whichever key
// is given at the first start is therefore the one the file keeps.
bool cSqlStorage::CheckKey(const std::string& key, std::string& error) {
    if (!Exec(
            "CREATE TABLE IF NOT EXISTS storekit_key (salt BLOB NOT NULL, digest BLOB NOT NULL)")) {
        error = SqlLastError();
        return false;
    }
    Statement select;
    if (sqlite3_prepare_v2(m_dbh, "SELECT salt, digest FROM storekit_key", -1, &select.stmt,
                           nullptr) != SQLITE_OK) {
        error = SqlLastError();
        return false;
    }
    // Three outcomes: a row means the key was recorded earlier, SQLITE_DONE means the table is
    // empty, and anything else is an error.
    const int step = sqlite3_step(select.stmt);
    if (step == SQLITE_ROW) {
        const fwk::cData salt(sqlite3_column_blob(select.stmt, 0),
                              static_cast<std::size_t>(sqlite3_column_bytes(select.stmt, 0)));
        const fwk::cData digest(sqlite3_column_blob(select.stmt, 1),
                                static_cast<std::size_t>(sqlite3_column_bytes(select.stmt, 1)));
        if (Digest(salt, key) != digest) {
            error = "wrong database key";
            return false;
        }
        return true;
    }
    // A failed read, for example on a locked database, must not pass for an empty table, or a
    // second key row would be written.
    if (step != SQLITE_DONE) {
        error = SqlLastError();
        return false;
    }
    // A new file: record the key.
    fwk::cData salt;
    if (!RandomSalt(salt)) {
        error = "no random salt";
        return false;
    }
    const fwk::cData digest = Digest(salt, key);
    Statement insert;
    // The conditions run from left to right and stop at the first failure, so SqlLastError reports
    // that step. Parameters count from 1, and SQLITE_TRANSIENT makes SQLite take its own copy of
    // the bytes.
    if (sqlite3_prepare_v2(m_dbh, "INSERT INTO storekit_key (salt, digest) VALUES (?1, ?2)", -1,
                           &insert.stmt, nullptr) != SQLITE_OK ||
        sqlite3_bind_blob(insert.stmt, 1, salt.Data(), static_cast<int>(salt.Size()),
                          SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_blob(insert.stmt, 2, digest.Data(), static_cast<int>(digest.Size()),
                          SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(insert.stmt) != SQLITE_DONE) {
        error = SqlLastError();
        return false;
    }
    return true;
}

void cSqlStorage::SqlStop() {
    if (m_dbh != nullptr) {
        // With statements still unfinalized, close_v2 puts off the real close until the last one
        // is finalized, instead of failing.
        sqlite3_close_v2(m_dbh);
        m_dbh = nullptr;
    }
    m_version = -1;
}

bool cSqlStorage::SqlCheckStructure(std::string& error, bool& created) {
    error.clear();
    created = false;
    return true;
}

bool cSqlStorage::SqlRetrieveVersion(std::string& error) {
    Statement select;
    // The null test comes first, so a closed storage never reaches SQLite and SqlLastError answers
    // "database not open". The cached version changes only after a row was read.
    if (m_dbh == nullptr ||
        sqlite3_prepare_v2(m_dbh, "PRAGMA user_version", -1, &select.stmt, nullptr) != SQLITE_OK ||
        sqlite3_step(select.stmt) != SQLITE_ROW) {
        error = SqlLastError();
        return false;
    }
    m_version = sqlite3_column_int(select.stmt, 0);
    return true;
}

bool cSqlStorage::SqlSetVersion(int version, std::string& error) {
    // A pragma takes no binding; the value is a number made here, not outside text.
    const std::string statement = "PRAGMA user_version = " + std::to_string(version);
    if (m_dbh == nullptr || !Exec(statement.c_str())) {
        error = SqlLastError();
        return false;
    }
    // Updated only once the file has accepted the value, so GetVersion does not run ahead of the
    // database.
    m_version = version;
    return true;
}

bool cSqlStorage::SqlTransactionBegin() {
    // IMMEDIATE takes the write lock at once: another writer shows up here, after at most the busy
    // wait, and not at the first change inside the transaction.
    return m_dbh != nullptr && Exec("BEGIN IMMEDIATE");
}

bool cSqlStorage::SqlTransactionEnd() {
    return m_dbh != nullptr && Exec("COMMIT");
}

bool cSqlStorage::SqlTransactionRollback() {
    return m_dbh != nullptr && Exec("ROLLBACK");
}

std::string cSqlStorage::SqlLastError() const {
    return m_dbh != nullptr ? sqlite3_errmsg(m_dbh) : "database not open";
}

} // namespace sql
