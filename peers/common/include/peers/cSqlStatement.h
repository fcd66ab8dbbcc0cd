#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace peers {

// A prepared statement of a stand-in's SQLite store, finalised when it goes out of
// scope. Values from outside only ever reach SQL through its Bind calls.
class cSqlStatement {
public:
    cSqlStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            m_stmt = nullptr;
        }
    }
    ~cSqlStatement() { sqlite3_finalize(m_stmt); }
    cSqlStatement(const cSqlStatement&) = delete;
    cSqlStatement& operator=(const cSqlStatement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    bool Bind(int index, const std::string& text) {
        return sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool Bind(int index, long long value) {
        return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
    }
    bool BindBlob(int index, const void* data, std::size_t size) {
        return sqlite3_bind_blob64(m_stmt, index, data, size, SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(m_stmt); }
    // Ready to be bound and stepped again.
    void Reset() { sqlite3_reset(m_stmt); }
    sqlite3_stmt* Get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace peers
