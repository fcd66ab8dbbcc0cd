/*
 * Keeps roles and users in two SQLite tables, each row holding the object's serialized bytes under
 * its name. A user's password hash, salt and iteration count stand in columns of their own and
 * never enter those bytes. Open has to succeed before any other method is used, and the statements
 * are prepared anew for each call on the one shared connection. Database errors go through Fail,
 * which traces the cause and gives the caller a general text, while refusals such as a full table
 * get a text of their own.
 */
#include "cAccessStore.h"

#include "fwk/cFile.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"
#include "peers/cSqlStatement.h"

namespace keyward {

namespace {

// The user's byte form with an empty password and no digest: what the store keeps.
// The user's own writer would carry both, and a user has no way to drop its digest.
void WriteWithoutPassword(const accessIO::User& user, fwk::cSerializeBuffer& bytes) {
    // ReadRecord later reads these bytes with the user's own Deserialize, so the fields, their
    // types and their order must match that format. A field added to the user has to be added here
    // as well.
    user.SerializeVersion(bytes);
    fwk::s_string(user.GetUserName()).Serialize(bytes);
    fwk::s_string(user.GetFullUserName()).Serialize(bytes);
    fwk::s_string(user.GetCompanyName()).Serialize(bytes);
    fwk::s_bool(user.GetSystemDefined()).Serialize(bytes);
    fwk::s_string(user.GetRoleName()).Serialize(bytes);
    // The empty string and the empty data hold the places of password and digest, so the fields
    // after them are still read from the right position.
    fwk::s_string().Serialize(bytes);
    fwk::s_data().Serialize(bytes);
    fwk::s_basic_int<unsigned char, 1>(user.GetPriority()).Serialize(bytes);
    user.GetUserRightSet().Serialize(bytes);
}

fwk::cData Column(sqlite3_stmt* stmt, int column) {
    // The pointer is fetched before the size, the order SQLite advises. It is null for NULL and
    // for an empty blob, and both end up as empty data here.
    const void* data = sqlite3_column_blob(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    return data != nullptr && size > 0 ? fwk::cData(data, static_cast<std::size_t>(size))
                                       : fwk::cData();
}

template <typename Record> bool ReadRecord(sqlite3_stmt* stmt, int column, Record& record) {
    const fwk::cData bytes = Column(stmt, column);
    fwk::cSerializeBuffer buffer(bytes.Data(), bytes.Size());
    // Reads into a local first, so the caller's record keeps its old value when the bytes turn out
    // to be unreadable.
    Record read;
    if (!read.Deserialize(buffer)) {
        FWK_TRACE("KEYWARD", "021", 1, "unreadable row skipped", "");
        return false;
    }
    record = read;
    return true;
}

} // namespace

cAccessStore::~cAccessStore() {
    // Also right for a store that was never opened, since SQLite accepts a null handle here and
    // does nothing.
    sqlite3_close(m_db);
}

bool cAccessStore::Open(const std::string& path, std::string& error) {
    // The file holds password hashes: made for its owner alone before SQLite opens it.
    if (!fwk::cFile::KeepPrivate(path, true)) {
        error = "cannot open " + path;
        return false;
    }
    // SQLITE_OPEN_CREATE is left out on purpose: the file has been made by KeepPrivate, and SQLite
    // must not create one with wider permissions.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + sqlite3_errmsg(m_db);
        // SQLite usually delivers a handle even when opening fails, and it has to be closed. The
        // message is read before that because it belongs to the handle, and the null afterwards
        // keeps the destructor from closing it twice.
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Every change is on the disk before it is answered: a power cut keeps what was
    // accepted. Changes are rare.
    if (!Execute("PRAGMA synchronous=FULL") ||
        !Execute(
            "CREATE TABLE IF NOT EXISTS roles (name TEXT PRIMARY KEY, record BLOB NOT NULL)") ||
        !Execute("CREATE TABLE IF NOT EXISTS users (name TEXT PRIMARY KEY, record BLOB NOT NULL, "
                 "iterations INTEGER NOT NULL, salt BLOB NOT NULL, hash BLOB NOT NULL)")) {
        error = "cannot set up " + path + ": " + sqlite3_errmsg(m_db);
        // The handle stays open here and is closed by the destructor.
        return false;
    }
    return true;
}

bool cAccessStore::Execute(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Returns false so that callers can end with "return Fail(...)". SQLite's own message goes to the
// trace only. It describes the latest call on the connection, so no other call may come between
// the failure and this one.
bool cAccessStore::Fail(const char* what, std::string& error) {
    FWK_TRACE("KEYWARD", "020", 1, std::string(what) + " failed", sqlite3_errmsg(m_db));
    error = "access store error";
    return false;
}

bool cAccessStore::Count(const char* sql, const std::string& name, long long& count) const {
    peers::cSqlStatement select(m_db, sql);
    // COUNT(*) gives exactly one row, even for an empty table, so a missing row means an error and
    // not a count of zero. count is left unchanged then.
    if (!select.Ok() || !select.Bind(1, name) || select.Step() != SQLITE_ROW) {
        return false;
    }
    count = sqlite3_column_int64(select.Get(), 0);
    return true;
}

bool cAccessStore::PutRole(const accessIO::Role& role, std::string& error) {
    long long others = 0;
    // Counts the roles under other names, so replacing one is possible in a full table. With
    // kMaxRoles stored, an existing role sees one fewer and passes, while a new one sees them all
    // and is refused.
    if (!Count("SELECT COUNT(*) FROM roles WHERE name <> ?1", role.GetRoleName(), others)) {
        return Fail("put role", error);
    }
    if (others >= kMaxRoles) {
        error = "too many roles";
        return false;
    }
    fwk::cSerializeBuffer bytes;
    role.Serialize(bytes);
    peers::cSqlStatement put(m_db, "INSERT OR REPLACE INTO roles (name, record) VALUES (?1, ?2)");
    if (!put.Ok() || !put.Bind(1, role.GetRoleName()) ||
        !put.BindBlob(2, bytes.Data(), bytes.Size()) || put.Step() != SQLITE_DONE) {
        return Fail("put role", error);
    }
    return true;
}

bool cAccessStore::RemoveRole(const std::string& name, std::string& error) {
    peers::cSqlStatement remove(m_db, "DELETE FROM roles WHERE name = ?1");
    if (!remove.Ok() || !remove.Bind(1, name) || remove.Step() != SQLITE_DONE) {
        return Fail("remove role", error);
    }
    // Deleting a name that is not there is no error for SQLite. Only the number of changed rows
    // tells an unknown role from a removed one.
    if (sqlite3_changes(m_db) == 0) {
        error = "unknown role";
        return false;
    }
    return true;
}

// False covers an unknown name, a database error and an unreadable row alike, so a caller cannot
// tell them apart.
bool cAccessStore::FindRole(const std::string& name, accessIO::Role& role) const {
    peers::cSqlStatement select(m_db, "SELECT record FROM roles WHERE name = ?1");
    return select.Ok() && select.Bind(1, name) && select.Step() == SQLITE_ROW &&
           ReadRecord(select.Get(), 0, role);
}

// A null password means that the stored one stays, which works only for a user already known. With
// a password the whole row is written, whether the user is new or not.
bool cAccessStore::PutUser(const accessIO::User& user, const fwk::cPasswordHash* password,
                           std::string& error) {
    long long others = 0;
    long long known = 0;
    if (!Count("SELECT COUNT(*) FROM users WHERE name <> ?1", user.GetUserName(), others) ||
        !Count("SELECT COUNT(*) FROM users WHERE name = ?1", user.GetUserName(), known)) {
        return Fail("put user", error);
    }
    if (known == 0 && password == nullptr) {
        error = kPasswordMissing;
        return false;
    }
    // The limit holds for new users only; a known one can still be changed when the table is full.
    if (known == 0 && others >= kMaxUsers) {
        error = "too many users";
        return false;
    }
    fwk::cSerializeBuffer bytes;
    WriteWithoutPassword(user, bytes);
    if (password == nullptr) {
        // Names only the record column, so iterations, salt and hash keep their values. INSERT OR
        // REPLACE would need them all, as it writes a new row.
        peers::cSqlStatement update(m_db, "UPDATE users SET record = ?2 WHERE name = ?1");
        if (!update.Ok() || !update.Bind(1, user.GetUserName()) ||
            !update.BindBlob(2, bytes.Data(), bytes.Size()) || update.Step() != SQLITE_DONE) {
            return Fail("put user", error);
        }
        return true;
    }
    // Record and hash data change in one statement, so a new hash can never stand beside an old
    // salt or iteration count.
    peers::cSqlStatement put(m_db, "INSERT OR REPLACE INTO users (name, record, iterations, salt, "
                                   "hash) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!put.Ok() || !put.Bind(1, user.GetUserName()) ||
        !put.BindBlob(2, bytes.Data(), bytes.Size()) || !put.Bind(3, password->iterations) ||
        !put.BindBlob(4, password->salt.Data(), password->salt.Size()) ||
        !put.BindBlob(5, password->hash.Data(), password->hash.Size()) ||
        put.Step() != SQLITE_DONE) {
        return Fail("put user", error);
    }
    return true;
}

bool cAccessStore::RemoveUser(const std::string& name, std::string& error) {
    peers::cSqlStatement remove(m_db, "DELETE FROM users WHERE name = ?1");
    if (!remove.Ok() || !remove.Bind(1, name) || remove.Step() != SQLITE_DONE) {
        return Fail("remove user", error);
    }
    if (sqlite3_changes(m_db) == 0) {
        error = "unknown user";
        return false;
    }
    return true;
}

// password may be null when the caller wants only the user. Both results are written only on
// success: the hash is checked first, then the record is read, and a row that fails either step
// counts as not found.
bool cAccessStore::FindUser(const std::string& name, accessIO::User& user,
                            fwk::cPasswordHash* password) const {
    peers::cSqlStatement select(m_db,
                                "SELECT record, iterations, salt, hash FROM users WHERE name = ?1");
    if (!select.Ok() || !select.Bind(1, name) || select.Step() != SQLITE_ROW) {
        return false;
    }
    fwk::cPasswordHash stored;
    stored.iterations = static_cast<int>(sqlite3_column_int64(select.Get(), 1));
    stored.salt = Column(select.Get(), 2);
    stored.hash = Column(select.Get(), 3);
    // A damaged hash hides the user altogether, even from a caller that did not ask for the
    // password.
    if (!stored.IsWellFormed()) {
        FWK_TRACE("KEYWARD", "022", 1, "unreadable password hash", name);
        return false;
    }
    if (!ReadRecord(select.Get(), 0, user)) {
        return false;
    }
    if (password != nullptr) {
        *password = stored;
    }
    return true;
}

} // namespace keyward
