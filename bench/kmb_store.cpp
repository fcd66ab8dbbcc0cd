// Prints the cost of storing and reading one resource profile through the object
// store beside a raw SQLite prepared insert and a select by an indexed key of content
// of the same size,
// in the same database, the same durability mode (WAL, synchronous FULL, every
// statement its own commit) and the same run, with their ratios.
//
//   kmb_store [-rounds N] [-payload BYTES]
#include "TestTree.h"

#include "fwk/cPropertyList.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/fwk.h"
#include "fwktest/TempDir.h"

#include <sqlite3.h>
#include <time.h>

#include <cstdio>
#include <string>

namespace {

double NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    const int rounds = fwk::fwkProperties().GetArgInt32ForKey("rounds", 2000);
    const int payload = fwk::fwkProperties().GetArgInt32ForKey("payload", 256);
    fwktest::TempDir dir;
    fwk::fwkProperties().SetStringForKey("sysk.root", dir.Path());
    kmbtest::TestHost host;
    auto* processor = new kmb::cKmbProcessor(&host);
    std::string error;
    if (!processor->Start("", error) ||
        !kmbtest::CreateProfileTable(*processor, kmbtest::TestProfile::kTable)) {
        std::fprintf(stderr, "start failed: %s\n", error.c_str());
        return 1;
    }
    sqlite3* dbh = processor->GetSqlDbh();
    // The raw table is looked up by its key through an index, as the store's tables are.
    sqlite3_exec(dbh,
                 "CREATE TABLE raw (id INTEGER PRIMARY KEY AUTOINCREMENT, objectid TEXT, content BLOB);"
                 "CREATE UNIQUE INDEX raw_by_objectid ON raw (objectid)",
                 nullptr, nullptr, nullptr);
    const std::string value(static_cast<std::size_t>(payload), 'v');

    // The store: count, serialize, digest, insert; then a query that checks the digest
    // and rebuilds the object.
    double start = NowUs();
    for (int i = 0; i < rounds; ++i) {
        kmbtest::TestProfile profile("p" + std::to_string(i));
        profile.value = value;
        profile.InitWithKmbProcessor(processor);
        if (!profile.SqlStoreObject(kmbtest::TestProfile::kTable, &profile, 1, nullptr, error)) {
            std::fprintf(stderr, "store failed: %s\n", error.c_str());
            return 1;
        }
    }
    const double storeWriteUs = (NowUs() - start) / rounds;
    kmbtest::TestProfile reader("reader");
    reader.InitWithKmbProcessor(processor);
    start = NowUs();
    for (int i = 0; i < rounds; ++i) {
        fwk::s_list_iserialize found;
        if (!reader.SqlQueryObjects(kmbtest::TestProfile::kTable, "p" + std::to_string(i), &found,
                                    error) ||
            found.size() != 1) {
            std::fprintf(stderr, "query failed: %s\n", error.c_str());
            return 1;
        }
    }
    const double storeReadUs = (NowUs() - start) / rounds;

    // Raw SQLite with content of the stored size.
    kmbtest::TestProfile sample("p0");
    sample.value = value;
    fwk::cSerializeBuffer bytes;
    sample.Serialize(bytes);
    start = NowUs();
    for (int i = 0; i < rounds; ++i) {
        Statement insert;
        const std::string id = "r" + std::to_string(i);
        sqlite3_prepare_v2(dbh, "INSERT INTO raw (objectid, content) VALUES (?1, ?2)", -1,
                           &insert.stmt, nullptr);
        sqlite3_bind_text(insert.stmt, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert.stmt, 2, bytes.Data(), static_cast<int>(bytes.Size()),
                          SQLITE_TRANSIENT);
        if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
            std::fprintf(stderr, "raw insert failed\n");
            return 1;
        }
    }
    const double rawWriteUs = (NowUs() - start) / rounds;
    start = NowUs();
    for (int i = 0; i < rounds; ++i) {
        Statement select;
        const std::string id = "r" + std::to_string(i);
        sqlite3_prepare_v2(dbh, "SELECT content FROM raw WHERE objectid = ?1", -1, &select.stmt,
                           nullptr);
        sqlite3_bind_text(select.stmt, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(select.stmt) != SQLITE_ROW || sqlite3_column_bytes(select.stmt, 0) <= 0) {
            std::fprintf(stderr, "raw select failed\n");
            return 1;
        }
    }
    const double rawReadUs = (NowUs() - start) / rounds;

    std::printf(
        "%d profiles of %zu bytes, WAL, synchronous FULL, autocommit, raw select by indexed key\n",
        rounds, bytes.Size());
    std::printf("store write   %9.2f us   raw insert %9.2f us   ratio %6.2f\n", storeWriteUs,
                rawWriteUs, storeWriteUs / rawWriteUs);
    std::printf("store read    %9.2f us   raw select %9.2f us   ratio %6.2f\n", storeReadUs,
                rawReadUs, storeReadUs / rawReadUs);
    processor->Stop(false);
    processor->Release();
    fwk::fwkDeinit(true);
    return 0;
}
