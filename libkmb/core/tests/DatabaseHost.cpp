/*
 * Lets the database tests start from a file in an earlier layout and look at the result without
 * going through the processor. BuildOldDatabase opens the file with the key, runs the layout steps
 * one after another up to the wanted version, inserts the rows and stamps the version last.
 * QueryText opens a connection of its own for each statement, so it sees only what has been
 * committed. The DatabaseHost methods note what they are told in `told`, where a test can compare
 * texts and order, and the two request methods refuse a name equal to `refuse`.
 */
#include "DatabaseHost.h"

#include "accessio/RoleAddChangeRequest.h"
#include "accessio/UserAddChangeRequest.h"
#include "fwk/cData.h"
#include "fwk/cSHA_256.h"
#include "storekit/cSqlStorage.h"
#include "switchio/RelayMgrConfig.h"

namespace kmbtest {

namespace {
// The tables that step 0 creates and step 2 gives a version column. swtprofiles is left out
// because step 7 creates it and adds that column itself.
const char* const kTables[] = {"wanprofiles",     "hanprofiles",     "lmnprofiles",
                               "networkprofiles", "wakeupprofiles",  "userprofiles",
                               "puxroleprofiles", "puxuserprofiles", "evprofiles",
                               "logprofiles",     "relayprofiles"};

bool Exec(sqlite3* db, const std::string& statement) {
    return sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The statements each earlier release ran to reach the version after `from`.
bool Layout(sqlite3* db, int from) {
    // Versions 3, 4, 6 and 8 have no case of their own: the step from them changes no table and
    // counts as done, so a caller can simply count upwards.
    switch (from) {
    case 0:
        for (const char* table : kTables) {
            const std::string name = table;
            if (!Exec(db, name == "evprofiles"
                              ? "CREATE TABLE evprofiles (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "objectid TEXT DEFAULT NULL, taftype TEXT DEFAULT NULL, content "
                                "BLOB DEFAULT NULL, contentsignature BLOB DEFAULT NULL)"
                              : "CREATE TABLE " + name +
                                    " (id INTEGER PRIMARY KEY AUTOINCREMENT, objectid TEXT "
                                    "DEFAULT NULL, content BLOB DEFAULT NULL, contentsignature "
                                    "BLOB DEFAULT NULL)")) {
                return false;
            }
        }
        return true;
    case 1:
        return Exec(db, "ALTER TABLE evprofiles ADD COLUMN archivestarttime TEXT DEFAULT ''");
    case 2:
        for (const char* table : kTables) {
            // A row written without a version reads 0, which marks it as not yet converted.
            if (!Exec(db, std::string("ALTER TABLE ") + table +
                              " ADD COLUMN version INTEGER DEFAULT 0")) {
                return false;
            }
        }
        return true;
    case 5:
        return Exec(db, "ALTER TABLE evprofiles ADD COLUMN userid TEXT DEFAULT NULL");
    case 7:
        return Exec(db, "CREATE TABLE swtprofiles (id INTEGER PRIMARY KEY AUTOINCREMENT, objectid "
                        "TEXT DEFAULT NULL, content BLOB DEFAULT NULL, contentsignature BLOB "
                        "DEFAULT NULL)") &&
               Exec(db, "ALTER TABLE swtprofiles ADD COLUMN version INTEGER DEFAULT 0");
    default:
        return true;
    }
}
} // namespace

void DatabaseHost::RelaisConfigChanged(const switchIO::RelayMgrConfig& config) {
    // A range of 30 seconds with the delay in use gives "relays 30 used".
    told.push_back("relays " + std::to_string(config.GetStartupSwitchDelayRandomRangeSeconds()) +
                   (config.GetUseStartupSwitchDelay() ? " used" : " unused"));
}

bool DatabaseHost::SendPuxUserAddChangeRequest(const fwk::s_uuid& /*tid*/,
                                               accessIO::ccUserAddChangeRequest* request,
                                               std::string& error) {
    // The name is copied first because releasing the request may destroy it. The release comes
    // before the decision, so the reference is given up on refusal as well.
    const std::string name = request->GetUser().GetUserName();
    request->Release();
    // Noted before the decision, so a refused request appears in `told` too.
    told.push_back("puxuser " + name);
    error = name == refuse ? refusal : "";
    return name != refuse;
}

bool DatabaseHost::SendPuxRoleAddChangeRequest(const fwk::s_uuid& /*tid*/,
                                               accessIO::ccRoleAddChangeRequest* request,
                                               std::string& error) {
    const std::string name = request->GetRole().GetRoleName();
    request->Release();
    told.push_back("puxrole " + name);
    error = name == refuse ? refusal : "";
    return name != refuse;
}

bool BuildOldDatabase(const std::string& file, int version,
                      const std::vector<std::string>& contents, const std::string& key) {
    sql::cSqlStorage storage(file, "");
    std::string error;
    bool created = false;
    if (!storage.SqlStart(key, error, created)) {
        return false;
    }
    // The handle belongs to `storage`, so it is used here but not closed.
    sqlite3* db = storage.GetSqlDbh();
    // Version 2, for example, runs the steps from 0 and from 1.
    for (int from = 0; from < version; ++from) {
        if (!Layout(db, from)) {
            return false;
        }
    }
    int index = 0;
    for (const std::string& content : contents) {
        // The version column exists only once the step from 2 has run, so rows of older layouts
        // must not name it.
        const std::string statement =
            version >= 3 ? "INSERT INTO hanprofiles (objectid, content, contentsignature, "
                           "version) VALUES (?1, ?2, ?3, ?4)"
                         : "INSERT INTO hanprofiles (objectid, content, contentsignature) VALUES "
                           "(?1, ?2, ?3)";
        sqlite3_stmt* stmt = nullptr;
        fwk::cData digest;
        fwk::cSHA_256().GetHash(content, digest);
        const std::string id = "han" + std::to_string(index++);
        bool done = sqlite3_prepare_v2(db, statement.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
                    sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
        // Empty content leaves parameters 2 and 3 unbound, and SQLite stores NULL for both: this
        // is how a test gets a row without content.
        if (!content.empty()) {
            done = done &&
                   sqlite3_bind_blob(stmt, 2, content.data(), static_cast<int>(content.size()),
                                     SQLITE_TRANSIENT) == SQLITE_OK &&
                   sqlite3_bind_blob(stmt, 3, digest.Data(), static_cast<int>(digest.Size()),
                                     SQLITE_TRANSIENT) == SQLITE_OK;
        }
        if (version >= 3) {
            // At version 3 the rows still wait for conversion (0); from version 4 on they count as
            // converted (1).
            done = done && sqlite3_bind_int(stmt, 4, version >= 4 ? 1 : 0) == SQLITE_OK;
        }
        done = done && sqlite3_step(stmt) == SQLITE_DONE;
        // Runs after a failed prepare or bind too; finalizing a null statement does nothing.
        sqlite3_finalize(stmt);
        if (!done) {
            return false;
        }
    }
    return storage.SqlSetVersion(version, error);
}

std::string QueryText(const std::string& file, const std::string& statement) {
    sqlite3* db = nullptr;
    std::string text;
    sqlite3_stmt* stmt = nullptr;
    // Opening read-only keeps a query on a missing file from creating it. The chain stops at the
    // first failure, and a NULL column also leaves the text empty.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, statement.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
        text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    // SQLite usually hands out a handle even when opening fails, so it is closed on every path.
    sqlite3_close_v2(db);
    return text;
}

} // namespace kmbtest
