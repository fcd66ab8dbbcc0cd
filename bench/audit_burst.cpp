// Prints how many audit records per second the log stand-in stores in a burst: a log
// client of this process hands it every record at once, and the clock runs until the
// last of them is in the log's file, as another reader of the file sees it. The
// log stand-in is the built one beside this program.
//
//   audit_burst [-records N]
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
            const double start = NowS();
            for (int i = 0; i < records; ++i) {
                client.CreateAuditRecord("system", "info", "Log.Read", "bench", fwk::cData(),
                                         "record " + std::to_string(i));
            }
            long long stored = 0;
            while ((stored = peertest::StoredAuditRecords(db)) < records && NowS() - start < 60) {
                service.RunOnce(2);
            }
            const double seconds = NowS() - start;
            std::printf("%lld of %d audit records stored in %.3f s: %.0f records per second\n",
                        stored, records, seconds, static_cast<double>(stored) / seconds);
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
