// Prints how many audit records per second the log stand-in stores in a burst: a log
// client of this process hands it every record at once, and the clock runs until the
// last of them is in the log's file, as another reader of the file sees it. Then the
// time to store single records, one after the other, into the empty log and into the
// full one (the burst fills it to its maximum, N), with their ratio: a record must cost
// the same in both. The log stand-in is the built one beside this program.
//
//   audit_burst [-records N] [-singles M]
#include "journalio/ILogClientProtocol.h"
#include "journalio/cLogClient.h"
#include "journalio/journalio.h"

#include "fwk/cData.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/fwk.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "peertest/AuditFile.h"

#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double NowS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string OwnFolder() {
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string text(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return text.substr(0, text.rfind('/'));
}

// The median time, in microseconds, to store one record at a time: each is handed over
// alone and the clock runs until it is in the file.
double SingleRecordUs(fwk::cService& service, logClient::cLogClient& client, sqlite3* db, int singles) {
    std::vector<double> times;
    for (int i = 0; i < singles; ++i) {
        const long long before = peertest::NewestAuditRecord(db);
        const double start = NowS();
        client.CreateAuditRecord("system", "info", "Log.Read", "bench", fwk::cData(), "single " + std::to_string(i));
        while (peertest::NewestAuditRecord(db) <= before && NowS() - start < 10) {
            service.RunOnce(0);
        }
        times.push_back((NowS() - start) * 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

class cOwner : public logClient::ILogClientProtocol {
public:
    void OnConnect(logClient::cLogClient*) override { connected = true; }
    void OnClose(logClient::cLogClient*) override { connected = false; }
    void OnError(logClient::cLogClient*, const std::string&) override {}
    bool connected = false;
};

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    journalIO::journalioInit();
    const int records = std::max(1, fwk::fwkProperties().GetArgInt32ForKey("records", 30000));
    const int singles = std::max(1, fwk::fwkProperties().GetArgInt32ForKey("singles", 300));

    fwktest::TempDir folder;
    const std::string database = folder.File("audit.sqldb");
    const std::string sap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    fwktest::ChildProcess logd(OwnFolder() + "/logd",
                               {"-log.sap", sap, "-log.db", database, "-log.max-count",
                                std::to_string(records), "-sysk.root", folder.Path(), "-scm.sap",
                                "127.0.0.1:" + std::to_string(fwktest::FreePort()), "-trace.levels",
                                "1"});
    fwk::fwkProperties().SetStringForKey("log.sap", sap);
    fwk::fwkProperties().SetStringForKey("bus.reconnect-ms", "20");
    int result = 1;
    {
        fwk::cService service;
        cOwner owner;
        logClient::cLogClient client(&service);
        client.SetProtocol(&owner);
        client.Start();
        for (int i = 0; i < 500 && !owner.connected; ++i) {
            service.RunOnce(10);
        }
        sqlite3* db = nullptr;
        if (owner.connected &&
            sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            const double emptyUs = SingleRecordUs(service, client, db, singles);
            const long long before = peertest::NewestAuditRecord(db);
            const double start = NowS();
            for (int i = 0; i < records; ++i) {
                client.CreateAuditRecord("system", "info", "Log.Read", "bench", fwk::cData(),
                                         "record " + std::to_string(i));
            }
            long long stored = 0;
            while ((stored = peertest::NewestAuditRecord(db) - before) < records && NowS() - start < 60) {
                service.RunOnce(2);
            }
            const double seconds = NowS() - start;
            std::printf("%lld of %d audit records stored in %.3f s: %.0f records per second\n",
                        stored, records, seconds, static_cast<double>(stored) / seconds);
            const double fullUs = SingleRecordUs(service, client, db, singles);
            std::printf("one record at a time (median of %d): empty log %.0f us, full log of %lld records "
                        "%.0f us, full / empty %.2f\n",
                        singles, emptyUs, peertest::StoredAuditRecords(db), fullUs, fullUs / emptyUs);
            result = stored == records ? 0 : 1;
        } else {
            std::fprintf(stderr, "the log stand-in did not start\n");
        }
        sqlite3_close(db);
        client.Stop();
    }
    journalIO::journalioDeinit();
    return result;
}
