#pragma once

#include <sqlite3.h>
#include <string>

namespace sql {

// An SQLite database file kept open between SqlStart and SqlStop. The file runs in
// WAL mode with synchronous FULL: every commit is on the disk when it returns, so
// neither a crash nor a power cut loses a committed change or leaves a half-written
// database. The schema version lives in the file's
// user_version. The key text guards the file: the first start records a salted
// digest of it and every later start must present the same key ("wrong database
// key"); the plain key is never stored. Statements take outside values only
// through bindings.
class cSqlStorage {
public:
    // `fileName` is the database file. `tempDir` is where the platform puts
    // temporary files; this storage keeps its temporary data in memory instead, so
    // nothing of the database's content lands outside its file.
    cSqlStorage(const std::string& fileName, const std::string& tempDir);
    virtual ~cSqlStorage();
    cSqlStorage(const cSqlStorage&) = delete;
    cSqlStorage& operator=(const cSqlStorage&) = delete;

    // Opens (or creates) the file, checks the key and runs SqlCheckStructure.
    // `created` comes back as SqlCheckStructure set it. False with the reason; the
    // database is then closed again.
    bool SqlStart(const std::string& key, std::string& error, bool& created);
    // Closes the database; harmless when it is not open.
    void SqlStop();
    bool IsOpen() const { return m_dbh != nullptr; }

    // Brings the schema to the version the owner needs; called by SqlStart with the
    // database open. The default has no schema: true, `created` false.
    virtual bool SqlCheckStructure(std::string& error, bool& created);

    // The schema version: negative until read or set.
    int GetVersion() const { return m_version; }
    // Reads the version from the open database (0 for a new one).
    bool SqlRetrieveVersion(std::string& error);
    bool SqlSetVersion(int version, std::string& error);

    // BEGIN IMMEDIATE, COMMIT and ROLLBACK; false with SqlLastError() set.
    bool SqlTransactionBegin();
    bool SqlTransactionEnd();
    bool SqlTransactionRollback();

    // The last SQLite error text of the open database, or "database not open".
    std::string SqlLastError() const;
    sqlite3* GetSqlDbh() const { return m_dbh; }
    const std::string& GetFileName() const { return m_fileName; }

private:
    bool Exec(const char* statement);
    bool CheckKey(const std::string& key, std::string& error);

    std::string m_fileName;
    sqlite3* m_dbh = nullptr;
    int m_version = -1;
};

} // namespace sql
