#include "peertest/AuditFile.h"

#include <sqlite3.h>

namespace peertest {

long long StoredAuditRecords(sqlite3* db, const std::string& containing) {
    sqlite3_stmt* select = nullptr;
    long long count = -1;
    if (sqlite3_prepare_v2(db,
                           "SELECT COUNT(*) FROM records WHERE ?1 = '' OR "
                           "instr(record, CAST(?1 AS BLOB)) > 0",
                           -1, &select, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(select, 1, containing.c_str(), static_cast<int>(containing.size()),
                          SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(select) == SQLITE_ROW) {
        count = sqlite3_column_int64(select, 0);
    }
    sqlite3_finalize(select);
    return count;
}

} // namespace peertest
