#include "peertest/AuditFile.h"

#include <sqlite3.h>

namespace peertest {

namespace {
long long Number(sqlite3* db, const char* sql) {
    sqlite3_stmt* select = nullptr;
    long long number = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &select, nullptr) == SQLITE_OK && sqlite3_step(select) == SQLITE_ROW) {
        number = sqlite3_column_int64(select, 0);
    }
    sqlite3_finalize(select);
    return number;
}
} // namespace

long long StoredAuditRecords(sqlite3* db) {
    return Number(db, "SELECT COUNT(*) FROM records");
}

long long NewestAuditRecord(sqlite3* db) {
    return Number(db, "SELECT COALESCE(MAX(id), 0) FROM records");
}

} // namespace peertest
