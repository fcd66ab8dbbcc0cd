/*
 * Answers a test's questions about the audit records in an SQLite file. The queries with a single
 * number as their result go through Number, which owns its statement from prepare to finalize;
 * AuditLogs walks its grouped rows itself. AuditedWithin opens the file anew for each attempt and
 * repeats StoredAuditRecords until a record matches or the time is up.
 */
#include "peertest/AuditFile.h"

#include "fwktest/Loopback.h"

#include <sqlite3.h>

#include <string>

namespace peertest {

namespace {
// The first column of the query's first row, its ?1 bound to `text`; -1 when it fails.
long long Number(sqlite3* db, const char* sql, const std::string& text = "") {
    sqlite3_stmt* select = nullptr;
    long long number = -1;
    // The chain stops at the first step that fails and leaves -1. A query without ?1 skips the
    // bind, which SQLite would refuse with a range error.
    if (sqlite3_prepare_v2(db, sql, -1, &select, nullptr) == SQLITE_OK &&
        (sqlite3_bind_parameter_count(select) == 0 ||
         sqlite3_bind_text(select, 1, text.c_str(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK) &&
        sqlite3_step(select) == SQLITE_ROW) {
        number = sqlite3_column_int64(select, 0);
    }
    // Also reached when prepare failed: finalizing a null statement does nothing.
    sqlite3_finalize(select);
    return number;
}
} // namespace

long long StoredAuditRecords(sqlite3* db, const std::string& containing) {
    return Number(db,
                  "SELECT COUNT(*) FROM records WHERE ?1 = '' OR "
                  "instr(record, CAST(?1 AS BLOB)) > 0",
                  containing);
}

long long OldestAuditRecord(sqlite3* db, const std::string& containing) {
    // MIN over no rows is NULL; COALESCE turns that into 0, which keeps "none" apart from the -1
    // of a failed query.
    return Number(db,
                  "SELECT COALESCE(MIN(id), 0) FROM records WHERE "
                  "instr(record, CAST(?1 AS BLOB)) > 0",
                  containing);
}

std::map<std::string, AuditLog> AuditLogs(sqlite3* db) {
    std::map<std::string, AuditLog> logs;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT domain, COUNT(*), MIN(id) FROM records GROUP BY domain", -1,
                           &select, nullptr) == SQLITE_OK) {
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto* domain = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            // A NULL domain comes back as a null pointer, from which no std::string may be built;
            // it is listed under "".
            logs[domain != nullptr ? domain : ""] =
                AuditLog{sqlite3_column_int64(select, 1), sqlite3_column_int64(select, 2)};
        }
    }
    sqlite3_finalize(select);
    return logs;
}

long long NewestAuditRecord(sqlite3* db) {
    return Number(db, "SELECT COALESCE(MAX(id), 0) FROM records");
}

bool AuditedWithin(const std::string& path, const std::string& containing, int timeoutMs) {
    return fwktest::WaitUntil(
        [&] {
            sqlite3* db = nullptr;
            // Read-only mode does not create a missing file, so attempts just fail until the log
            // has made it.
            const bool opened =
                sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
            // A failed query gives -1, which counts as not found yet and is tried again.
            const bool found = opened && StoredAuditRecords(db, containing) > 0;
            sqlite3_close(db);
            return found;
        },
        timeoutMs);
}

} // namespace peertest
