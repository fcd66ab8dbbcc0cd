// The schema of the resource database and its migration from every earlier version.
#include "SqlSavepoint.h"
#include "kmb/cKmbProcessor.h"

#include "fwk/cHelper.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"

#include <sqlite3.h>

namespace kmb {

namespace {
constexpr int kSchemaVersion = 9;

// The tables that exist before version 8, in the order the version-column and
// conversion steps visit them.
const char* const kOldTables = "evprofiles,hanprofiles,relayprofiles,lmnprofiles,logprofiles,"
                               "networkprofiles,userprofiles,puxroleprofiles,puxuserprofiles,"
                               "wakeupprofiles,wanprofiles";

std::string ProfileTable(const std::string& table) {
    return "CREATE TABLE " + table +
           " (id INTEGER PRIMARY KEY AUTOINCREMENT, objectid TEXT DEFAULT NULL, content BLOB "
           "DEFAULT NULL, contentsignature BLOB DEFAULT NULL)";
}

// The tables of version 1 in the order they are made, with the trace of a failure.
struct NewTable {
    const char* table;
    const char* traceId;
    const char* step;
};
const NewTable kVersion1Tables[] = {
    {"wanprofiles", "010", "1"},     {"hanprofiles", "011", "2"},     {"lmnprofiles", "012", "3"},
    {"networkprofiles", "013", "4"}, {"wakeupprofiles", "014", "5"},  {"userprofiles", "014", "6"},
    {"puxroleprofiles", "014", "6"}, {"puxuserprofiles", "014", "6"}, {"evprofiles", "014", "7"},
    {"logprofiles", "015", "8"},     {"relayprofiles", "016", "9"},
};
} // namespace

bool cKmbProcessor::SqlCheckStructure(std::string& error, bool& created) {
    error.clear();
    created = false;
    if (GetVersion() < 0 && !SqlRetrieveVersion(error)) {
        return false;
    }
    // A trace, not a line on the host's standard output, where it reads as a message
    // to the person running the box.
    FWK_TRACE("KMBSQL", "099", 0, "CheckStructure: stored version=" + std::to_string(GetVersion()),
              "");
    sqlite3* dbh = GetSqlDbh();
    auto exec = [dbh](const std::string& statement) {
        return sqlite3_exec(dbh, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    auto fail = [&](const std::string& reason, const char* traceId, const std::string& text) {
        error = reason;
        FWK_TRACE("KMBSQL", traceId, 1, text + SqlLastError(), "");
        return false;
    };
    // A new database is built in one transaction, which Start commits after the
    // defaults import: until then an end of the process leaves an empty file.
    const bool building = GetVersion() == 0;
    if (building && !SqlTransactionBegin()) {
        error = SqlLastError();
        return false;
    }
    // The version column's default: rows of an old database read 0 until converted.
    auto versionDefault = [&] { return std::string(created ? "1" : "0"); };
    std::vector<std::string> oldTables = fwk::cHelper::GetStringTokens(kOldTables, ",");

    // One step's work from version `from`; its statements and the version write
    // form one transaction, so a step is either done or not begun.
    auto step = [&](int from) -> bool {
        switch (from) {
        case 0:
            FWK_TRACE("KMBSQL", "001", 0, "CheckStructure: create version 1", "");
            for (const NewTable& t : kVersion1Tables) {
                const std::string table = t.table;
                const std::string statement =
                    table == "evprofiles"
                        ? "CREATE TABLE evprofiles (id INTEGER PRIMARY KEY AUTOINCREMENT, objectid "
                          "TEXT DEFAULT NULL, taftype TEXT DEFAULT NULL, content BLOB DEFAULT "
                          "NULL, contentsignature BLOB DEFAULT NULL)"
                        : ProfileTable(table);
                if (!exec(statement)) {
                    return fail("update failed", t.traceId,
                                std::string("update[0 step") + t.step + "] failed, error=");
                }
            }
            return true;
        case 1:
            FWK_TRACE("KMBSQL", "001", 0, "CheckStructure: create version 2", "");
            return exec("ALTER TABLE evprofiles ADD COLUMN archivestarttime TEXT DEFAULT ''") ||
                   fail("update failed", "014", "update[1 step1] failed, error=");
        case 2:
            FWK_TRACE("KMBSQL", "001", 0, "CheckStructure: create version 3", "");
            for (const std::string& table : oldTables) {
                if (!exec("ALTER TABLE " + table + " ADD COLUMN version INTEGER DEFAULT " +
                          versionDefault())) {
                    return fail("update 3/1 failed", "011", "update[3 step1] failed, error=");
                }
            }
            return true;
        case 4:
            return created || StoreConsumerUserProfile(error);
        case 5:
            return exec("ALTER TABLE evprofiles ADD COLUMN userid TEXT DEFAULT NULL") ||
                   fail("update 4/1 failed", "011", "update[5 step1] failed, error=");
        case 6:
            if (!SqlConvertTableToV7(error)) {
                FWK_TRACE("KMBSQL", "011", 1, "update[6 step1] failed, error=" + error, "");
                return false;
            }
            return true;
        case 7:
            FWK_TRACE("KMBSQL", "030", 0, "CheckStructure: create version 8", "");
            if (!exec(ProfileTable("swtprofiles"))) {
                return fail("update failed", "018",
                            "update (create table swtprofiles) failed, error=");
            }
            return exec("ALTER TABLE swtprofiles ADD COLUMN version INTEGER DEFAULT " +
                        versionDefault()) ||
                   fail("update 7/2 failed", "019", "update[2 step2] failed, error=");
        case 8:
            if (created) {
                return true;
            }
            if (!exec("DELETE FROM networkprofiles")) {
                return fail("delete networkprofiles failed", "020", "update to V9 failed, error=");
            }
            return StoreHanClsNetworkProfile(error);
        default:
            return true;
        }
    };

    while (error.empty() && GetVersion() < kSchemaVersion) {
        const int from = GetVersion();
        if (from == 3) {
            // The conversion commits batch by batch; a later start converts the rest.
            error.clear();
            FWK_TRACE("KMBSQL", "001", 0, "CheckStructure: create version 4", "");
            for (const std::string& table : oldTables) {
                if (!SqlConvertTableToV3(table, error)) {
                    FWK_TRACE("KMBSQL", "011", 1,
                              "update[4 step1] failed, table=" + table + ", error=" + error, "");
                    break;
                }
            }
            if (error.empty()) {
                SqlSetVersion(from + 1, error);
            }
            continue;
        }
        SqlSavepoint transaction(dbh, "kmbstep");
        if (!transaction.Begin()) {
            error = SqlLastError();
            break;
        }
        if (!step(from) || !SqlSetVersion(from + 1, error)) {
            break;
        }
        if (!transaction.Release()) {
            error = SqlLastError();
            break;
        }
        if (from == 0) {
            created = true;
        }
    }
    if (error.empty()) {
        if (created) {
            CreateMandandoryObjects(error);
        }
        FWK_TRACE("KMBSQL", "100", 0,
                  "CheckStructure: start version=" + std::to_string(GetVersion()), "");
    }
    if (!error.empty() && building) {
        SqlTransactionRollback();
        created = false;
    }
    return error.empty();
}

bool cKmbProcessor::SqlConvertTableToV7(std::string& error) {
    error.clear();
    fwk::s_list_iserialize* objects = GetKmbObjects("/pux/kmb/evp/", nullptr, error);
    if (objects != nullptr) {
        objects->Release();
    } else if (error == "object not found") {
        // No node of this tree serves that folder.
        error.clear();
    }
    return error.empty();
}

} // namespace kmb
