#pragma once

#include <sqlite3.h>
#include <string>

namespace kmb {

// One savepoint on the database handle: a transaction of its own when none is open,
// a nested one inside the transaction that builds a new database. Rolled back when
// it ends without Release, so an interrupted step leaves the database as before it.
class SqlSavepoint {
public:
    SqlSavepoint(sqlite3* dbh, const char* name) : m_dbh(dbh), m_name(name) {}
    ~SqlSavepoint() { Rollback(); }
    SqlSavepoint(const SqlSavepoint&) = delete;
    SqlSavepoint& operator=(const SqlSavepoint&) = delete;

    bool Begin() { return m_open = Exec("SAVEPOINT "); }
    // Keeps the work (commits it when no outer transaction is open).
    bool Release() {
        if (!m_open) {
            return false;
        }
        m_open = false;
        return Exec("RELEASE ");
    }
    void Rollback() {
        if (m_open) {
            m_open = false;
            Exec("ROLLBACK TO ");
            Exec("RELEASE ");
        }
    }

private:
    bool Exec(const char* verb) {
        return sqlite3_exec(m_dbh, (verb + m_name).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    sqlite3* m_dbh;
    std::string m_name;
    bool m_open = false;
};

} // namespace kmb
