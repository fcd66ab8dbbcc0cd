// The conversion of old rows (row version 0) through the host, on the way to
// schema version 4.
#include "SqlSavepoint.h"
#include "kmb/cKmbProcessor.h"

#include "fwk/cData.h"
#include "fwk/cSHA_256.h"
#include "fwk/cTracepoint.h"

#include <cstdint>
#include <sqlite3.h>

namespace kmb {

namespace {
// Rows per transaction: a failure undoes at most this many, and the host hears
// of progress after each batch.
constexpr int kBatchRows = 3;

// Owns one prepared statement, so the early returns and breaks of the conversion leave none open.
// Copies are forbidden because two owners would finalize the same handle. Finalize sets the handle
// to null, and SQLite ignores finalizing null, so an early Finalize followed by the destructor
// does no harm.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { Finalize(); }
    void Finalize() {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
};

// A NULL column and a zero-length blob both come back as an empty cData, so a row without a
// signature reaches the host with an empty one.
fwk::cData ColumnBlob(sqlite3_stmt* stmt, int column) {
    const void* data = sqlite3_column_blob(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    return data != nullptr && size > 0 ? fwk::cData(data, static_cast<std::size_t>(size))
                                       : fwk::cData();
}

// Old rows that can be converted: a row without content stays as it is and is
// passed over, so the conversion cannot select it again and again.
const char* const kConvertible = " WHERE version = 0 AND length(content) > 0";
} // namespace

// Works in passes: count the rows still to do, convert one small batch inside a savepoint, count
// again, and return true once the count is zero. A converted row gets version 1 and drops out of
// the selection, so after a failure the next call goes on with the rows that are left.
bool cKmbProcessor::SqlConvertTableToV3(const std::string& table, std::string& error) {
    error.clear();
    sqlite3* dbh = GetSqlDbh();
    {
        // This count serves the trace alone: if it fails, the conversion goes on without a
        // message. The block closes the statement before the first batch starts.
        Statement empty;
        if (sqlite3_prepare_v2(dbh,
                               ("SELECT COUNT(id) FROM " + table +
                                " WHERE version = 0 AND (content IS NULL OR length(content) = 0)")
                                   .c_str(),
                               -1, &empty.stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(empty.stmt) == SQLITE_ROW && sqlite3_column_int64(empty.stmt, 0) > 0) {
            FWK_TRACE("KMBSQL", "015", 1,
                      table + ": convert[v3] passes over " +
                          std::to_string(sqlite3_column_int64(empty.stmt, 0)) +
                          " rows without content",
                      "");
        }
    }
    std::uint64_t total = 0;
    std::uint64_t converted = 0;
    for (;;) {
        Statement count;
        if (sqlite3_prepare_v2(dbh, ("SELECT COUNT(id) FROM " + table + kConvertible).c_str(), -1,
                               &count.stmt, nullptr) != SQLITE_OK) {
            error = SqlLastError();
            return false;
        }
        // COUNT without GROUP BY yields one row even for an empty table, so a finished statement
        // is as much a failure here as an error; the two differ in the trace id.
        const int counted = sqlite3_step(count.stmt);
        if (counted != SQLITE_ROW) {
            error = "convert 2/1 failed";
            FWK_TRACE("KMBSQL", counted == SQLITE_DONE ? "013" : "014", 1,
                      table + ": convert[v3 step1] failed, error=" + SqlLastError(), "");
            return false;
        }
        const auto remaining = static_cast<std::uint64_t>(sqlite3_column_int64(count.stmt, 0));
        // Fixed in the first pass as the base of the percentage. It cannot be zero at the division
        // below, because a pass with nothing remaining returns first.
        if (total == 0) {
            total = remaining;
        }
        if (remaining == 0) {
            return true;
        }

        SqlSavepoint batch(dbh, "kmbconvert");
        std::uint64_t batchRows = 0;
        Statement rows;
        if (!batch.Begin()) {
            error = SqlLastError();
        } else if (sqlite3_prepare_v2(dbh,
                                      ("SELECT id, content, contentsignature FROM " + table +
                                       kConvertible + " LIMIT " + std::to_string(kBatchRows))
                                          .c_str(),
                                      -1, &rows.stmt, nullptr) != SQLITE_OK) {
            error = "convert 2/2 failed";
            FWK_TRACE("KMBSQL", "012", 1,
                      table + ": convert[v3 step2] failed, error=" + SqlLastError(), "");
        }
        // If the savepoint or the select could not be opened, error is set and the loop is
        // skipped. Otherwise LIMIT ends it after at most kBatchRows rows.
        while (error.empty() && rows.stmt != nullptr) {
            const int stepped = sqlite3_step(rows.stmt);
            if (stepped == SQLITE_DONE) {
                break;
            }
            if (stepped != SQLITE_ROW) {
                error = SqlLastError();
                break;
            }
            const sqlite3_int64 id = sqlite3_column_int64(rows.stmt, 0);
            fwk::cData content = ColumnBlob(rows.stmt, 1);
            fwk::cData signature = ColumnBlob(rows.stmt, 2);
            fwk::cData newContent;
            fwk::cData digest;
            if (!GetProtocol()->ConvertStoredContent("KMBOBJECT", content, signature, newContent,
                                                     error)) {
                // A refusal without a reason must still fail the step.
                if (error.empty()) {
                    error = "convert failed";
                }
                break;
            }
            // The host may leave text in error although it succeeded; left there, it would end the
            // loop and undo the batch.
            error.clear();
            if (!fwk::cSHA_256().GetHash(newContent, digest)) {
                error = "create hash failed";
                break;
            }
            // Storing an empty result would mark the row as converted while its old content is
            // lost.
            if (newContent.Empty() || digest.Empty()) {
                error = "create store buffers failed";
                break;
            }
            // Content, digest and row version change in one statement, so no row is marked as
            // converted while still holding old content. The digest replaces the old signature.
            Statement update;
            if (sqlite3_prepare_v2(dbh,
                                   ("UPDATE " + table +
                                    " SET content = ?1, contentsignature = ?2, version = 1 "
                                    "WHERE id = ?3")
                                       .c_str(),
                                   -1, &update.stmt, nullptr) != SQLITE_OK ||
                sqlite3_bind_blob(update.stmt, 1, newContent.Data(),
                                  static_cast<int>(newContent.Size()),
                                  SQLITE_TRANSIENT) != SQLITE_OK ||
                sqlite3_bind_blob(update.stmt, 2, digest.Data(), static_cast<int>(digest.Size()),
                                  SQLITE_TRANSIENT) != SQLITE_OK ||
                sqlite3_bind_int64(update.stmt, 3, id) != SQLITE_OK ||
                sqlite3_step(update.stmt) != SQLITE_DONE) {
                error = SqlLastError();
                break;
            }
            ++batchRows;
        }
        rows.Finalize();
        if (error.empty() && !batch.Release()) {
            error = SqlLastError();
        }
        // Reached after a successful Release too, so the batch relies on Rollback doing nothing by
        // then.
        batch.Rollback();
        // The progress counts the rows that stay converted.
        if (error.empty()) {
            converted += batchRows;
        }
        // Called after a failed batch too, then with the unchanged count. The division rounds
        // down: 7 rows go in batches of 3, 3 and 1 and report 42, 85 and 100.
        GetProtocol()->ReportProgress(this, "convert",
                                      static_cast<unsigned>(converted * 100 / total));
        if (!error.empty()) {
            return false;
        }
    }
}

} // namespace kmb
