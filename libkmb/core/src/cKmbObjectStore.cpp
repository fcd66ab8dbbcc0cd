// The object store of the resource nodes: one row per object id, holding the
// object's type-tagged byte form beside its SHA-256 digest.
#include "kmb/cKmbObject.h"

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cSHA_256.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "kmb/cKmbProcessor.h"

#include <sqlite3.h>
#include <vector>

namespace kmb {

namespace {
// The only row format this store writes and reads.
constexpr int kRowVersion = 1;

// Finalizes on every way out of the scope. sqlite3_finalize accepts null, so a statement that was
// not prepared needs no test.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

sqlite3* Handle(const cKmbProcessor* processor) {
    return processor != nullptr ? processor->GetSqlDbh() : nullptr;
}

std::string LastError(const cKmbProcessor* processor) {
    return processor != nullptr ? processor->SqlLastError() : "no processor";
}

// SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive the call.
// Parameter indexes start at 1.
bool BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool BindBlob(sqlite3_stmt* stmt, int index, const void* data, std::size_t size) {
    return sqlite3_bind_blob(stmt, index, data, static_cast<int>(size), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

// A NULL column gives a null pointer, which must not reach std::string. The result is used for
// trace texts only.
std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "unknown";
}

// The pointer is fetched before the size, as fetching can convert the value and change its length.
// A NULL column and a blob of length zero both come back as empty data.
fwk::cData ColumnBlob(sqlite3_stmt* stmt, int column) {
    const void* data = sqlite3_column_blob(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    return data != nullptr && size > 0 ? fwk::cData(data, static_cast<std::size_t>(size))
                                       : fwk::cData();
}
} // namespace

// Works in stages that run only while `error` is empty, so the first failure skips the rest and is
// traced once at the end. Table and column names are put into the statement text, because SQLite
// binds values but no identifiers; callers have to pass valid names.
bool cKmbObject::SqlStoreObject(const std::string& table, fwk::ISerialize* object,
                                unsigned int version,
                                fwk::cMap<std::string, std::string>* extraColumns,
                                std::string& error) {
    error.clear();
    const std::string id = m_objectId;
    const std::string label = table + ":" + id;
    sqlite3* dbh = Handle(m_processor);
    Statement write;
    if (id.empty()) {
        error = "empty objectId";
    } else if (object == nullptr) {
        error = "serialize object failed";
    } else {
        // The number of rows with this id decides between UPDATE and INSERT.
        Statement count;
        int rows = 0;
        if (sqlite3_prepare_v2(dbh,
                               ("SELECT COUNT(*) FROM " + table + " WHERE objectid = ?1").c_str(),
                               -1, &count.stmt, nullptr) != SQLITE_OK ||
            !BindText(count.stmt, 1, id)) {
            error = LastError(m_processor);
        } else if (sqlite3_step(count.stmt) == SQLITE_ROW) {
            rows = sqlite3_column_int(count.stmt, 0);
        }
        std::string statement;
        // Parameters 1 to 4 belong to the fixed columns, so extra columns start at 5: two of them
        // become ?5 and ?6. The binding loop further down counts from 5 again over the same map
        // and relies on the same order.
        int n = 5;
        if (error.empty() && rows > 0) {
            statement = "UPDATE " + table + " SET content=?2, contentsignature=?3, version=?4";
            if (extraColumns != nullptr) {
                for (auto& column : *extraColumns) {
                    statement += ", " + column.first + "=?" + std::to_string(n++);
                }
            }
            // The id is parameter 1 in both statements, here in the condition and in the INSERT as
            // the first value, so one binding sequence serves both.
            statement += " WHERE objectid = ?1";
            FWK_TRACE("KMBOBJECT", "021", 0, "store[" + label + "] update profile, objectId=" + id,
                      "");
        } else if (error.empty()) {
            statement = "INSERT INTO " + table + " (objectid, content, contentsignature, version";
            std::string values = ") VALUES  (?1, ?2, ?3, ?4";
            if (extraColumns != nullptr) {
                for (auto& column : *extraColumns) {
                    statement += ", " + column.first;
                    values += ", ?" + std::to_string(n++);
                }
            }
            statement += values + ")";
            FWK_TRACE("KMBOBJECT", "020", 0, "store[" + label + "] new object, objectId=" + id, "");
        }
        if (error.empty() &&
            sqlite3_prepare_v2(dbh, statement.c_str(), -1, &write.stmt, nullptr) != SQLITE_OK) {
            error = LastError(m_processor);
        }
    }
    fwk::cSerializeBuffer buffer;
    fwk::cData digest;
    // The object can be dereferenced here, since a null one has already set `error`.
    if (error.empty() && !fwk::cObjectFactory::Serialize(*object, buffer)) {
        error = "serialize object failed";
    }
    // The digest covers exactly the bytes stored as content, because SqlQueryObjects recomputes it
    // from that column.
    if (error.empty() &&
        !fwk::cSHA_256().GetHash(fwk::cData(buffer.Data(), buffer.Size()), digest)) {
        error = "create signature failed";
    }
    if (error.empty()) {
        // The chain stops at the first binding that fails. A row given a version other than
        // kRowVersion is stored, but SqlQueryObjects passes over it.
        bool bound = BindText(write.stmt, 1, id) &&
                     BindBlob(write.stmt, 2, buffer.Data(), buffer.Size()) &&
                     BindBlob(write.stmt, 3, digest.Data(), digest.Size()) &&
                     sqlite3_bind_int(write.stmt, 4, static_cast<int>(version)) == SQLITE_OK;
        int n = 5;
        if (bound && extraColumns != nullptr) {
            for (auto& column : *extraColumns) {
                if (!BindText(write.stmt, n++, column.second)) {
                    bound = false;
                    break;
                }
            }
        }
        // A statement that returns no rows ends with SQLITE_DONE; a violated constraint shows up
        // here as another code.
        if (!bound || sqlite3_step(write.stmt) != SQLITE_DONE) {
            error = LastError(m_processor);
        }
    }
    if (!error.empty()) {
        FWK_TRACE("KMBOBJECT", "024", 1, "store[" + label + "] failed, error=" + error, "");
    }
    return error.empty();
}

// An empty objectId reads the whole table. Rows with another version, no content, a wrong digest
// or an unknown object are skipped without making the call fail. An SQL error or a failed hash
// calculation ends the loop with false, yet the objects read until then are still handed over.
bool cKmbObject::SqlQueryObjects(const std::string& table, const std::string& objectId,
                                 fwk::s_list_iserialize* objects, std::string& error) {
    error.clear();
    std::string statement = "SELECT objectid, content, contentsignature, version FROM " + table;
    if (!objectId.empty()) {
        statement += " WHERE objectid=?1";
    }
    Statement query;
    if (sqlite3_prepare_v2(Handle(m_processor), statement.c_str(), -1, &query.stmt, nullptr) !=
        SQLITE_OK) {
        error = "prepare failed, " + LastError(m_processor);
        return false;
    }
    // The parameter exists only if the condition was appended above; binding it otherwise would
    // fail.
    if (!objectId.empty() && !BindText(query.stmt, 1, objectId)) {
        error = "bind failed, " + LastError(m_processor);
        return false;
    }
    // Objects are gathered here first, so that they can be put in front of the list in one go.
    std::vector<fwk::ISerialize*> read;
    for (;;) {
        const int step = sqlite3_step(query.stmt);
        if (step == SQLITE_DONE) {
            break;
        }
        if (step != SQLITE_ROW) {
            error = "sql-error, " + LastError(m_processor);
            break;
        }
        // The version is checked before the content is touched, as only rows of the known format
        // can be interpreted.
        const int version = sqlite3_column_int(query.stmt, 3);
        if (version != kRowVersion) {
            FWK_TRACE("KMBOBJECT", "501", 1,
                      "query[" + table + "] bad version=" + std::to_string(version) +
                          ", objectId=" + ColumnText(query.stmt, 0),
                      "");
            continue;
        }
        const fwk::cData content = ColumnBlob(query.stmt, 1);
        if (content.Empty()) {
            FWK_TRACE("KMBOBJECT", "030", 0,
                      "query[" + table +
                          "] empty object found, objectId=" + ColumnText(query.stmt, 0),
                      "");
            continue;
        }
        fwk::cData digest;
        if (!fwk::cSHA_256().GetHash(content, digest)) {
            error = "verify calculation failed";
            break;
        }
        // A damaged row is never turned into an object, and it costs only itself: the
        // others of its kind are handed over, so the box stays reachable to mend it.
        if (digest != ColumnBlob(query.stmt, 2)) {
            FWK_TRACE("KMBOBJECT", "502", 1,
                      "query[" + table + "] digest mismatch, row skipped, objectId=" +
                          ColumnText(query.stmt, 0),
                      "");
            continue;
        }
        fwk::cSerializeBuffer buffer(content.Data(), content.Size());
        fwk::ISerialize* object = fwk::cObjectFactory::Deserialize(buffer);
        if (object == nullptr) {
            FWK_TRACE("KMBOBJECT", "503", 1,
                      "query[" + table + "] create object failed, row skipped, objectId=" +
                          ColumnText(query.stmt, 0),
                      "");
            continue;
        }
        read.push_back(object);
    }
    // Each object goes before those already in the list: the newest row first.
    if (objects != nullptr) {
        const fwk::s_list_iserialize earlier(*objects);
        objects->clear();
        // Rows read as A, B, C into a list holding X leave it as C, B, A, X.
        for (auto it = read.rbegin(); it != read.rend(); ++it) {
            objects->push_back(*it);
        }
        objects->append(earlier);
    } else {
        // Without a list nobody takes over the references, so they are given back; such a call
        // only checks the rows.
        for (fwk::ISerialize* object : read) {
            object->Release();
        }
    }
    return error.empty();
}

// Deleting an id that has no row also ends with SQLITE_DONE, so it counts as success.
bool cKmbObject::SqlRemoveObject(const std::string& table, std::string& error) {
    error.clear();
    if (m_objectId.empty()) {
        error = "empty objectId";
    } else {
        Statement remove;
        // The conditions run from left to right: binding needs a prepared statement, and the step
        // needs the bound id.
        if (sqlite3_prepare_v2(Handle(m_processor),
                               ("DELETE FROM " + table + " WHERE objectid = ?1").c_str(), -1,
                               &remove.stmt, nullptr) != SQLITE_OK ||
            !BindText(remove.stmt, 1, m_objectId) || sqlite3_step(remove.stmt) != SQLITE_DONE) {
            error = LastError(m_processor);
        }
    }
    if (!error.empty()) {
        FWK_TRACE("KMBOBJECT", "040", 1,
                  "remove[" + table + ":" + m_objectId + "] failed, error=" + error, "");
    }
    return error.empty();
}

} // namespace kmb
