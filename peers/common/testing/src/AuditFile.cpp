#include "peertest/AuditFile.h"

#include <sqlite3.h>

namespace peertest {

long long StoredAuditRecords(sqlite3* db) {
    sqlite3_stmt* select = nullptr;
    long long count = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM records", -1, &select, nullptr) == SQLITE_OK &&
        sqlite3_step(select) == SQLITE_ROW) {
        count = sqlite3_column_int64(select, 0);
    }
    sqlite3_finalize(select);
    return count;
}

} // namespace peertest
