// The log service stand-in: keeps the box's audit records.
//
//   logd [-log.sap 127.0.0.1:3503] [-log.db <file>] [-log.max-count <n>]
//        [-log.commit-delay-ms <ms>] [-crypt.sap 127.0.0.1:3504] [-sysk.root <folder>]
//        [-scm.sap <address:port>]
//
// The records lie in "log.db" (default: the log folder's "audit.sqldb", written
// ahead in "audit.sqldb-wal"). Clearing and reading a log needs the security context
// of a user of the crypto service ("crypt.sap"). A log whose maximum was never set
// keeps "log.max-count" records. While the service runs, "<log.db>.running" lies beside
// the file with the number of accepted records not yet stored; a stop that leaves none
// removes it, and a start that finds it writes the audit record that records may have
// been lost. "log.commit-delay-ms" (default 0) holds every commit that long, as a slow
// disk would: for tests.
#include "cAuditStore.h"
#include "cLogService.h"
#include "cStopMark.h"

#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/fwk.h"
#include "journalio/journalio.h"
#include "secureio/secureio.h"
#include "syskit/sysk.h"

#include <cstdio>
#include <string>

namespace {
// Keeps every log's query result well within the bus's largest frame.
constexpr int kDefaultMaxCount = 1000;

// The property's value, or the default path, which is only made (with its folder)
// when the property is not given.
std::string PathProperty(const char* key, int systemDir, const char* fileName) {
    const fwk::cPropertyList& properties = fwk::fwkProperties();
    return properties.HasKey(key) ? properties.GetStringForKey(key, "")
                                  : sysk::GetSystemDir(systemDir) + "/" + fileName;
}
} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    sysk::syskInit();
    secureIO::secureioInit();
    journalIO::journalioInit();

    const int maxCount = fwk::fwkProperties().GetArgInt32ForKey("log.max-count", kDefaultMaxCount);
    if (maxCount <= 0) {
        std::fprintf(stderr, "logd: log.max-count must be above 0\n");
        return 1;
    }
    const int commitDelayMs = fwk::fwkProperties().GetArgInt32ForKey("log.commit-delay-ms", 0);
    if (commitDelayMs < 0) {
        std::fprintf(stderr, "logd: log.commit-delay-ms must be 0 or more\n");
        return 1;
    }
    logd::cAuditStore store;
    store.SetCommitDelay(static_cast<unsigned int>(commitDelayMs));
    std::string error;
    const std::string path = PathProperty("log.db", 4, "audit.sqldb");
    if (!store.Open(path, static_cast<unsigned int>(maxCount), error)) {
        std::fprintf(stderr, "logd: %s\n", error.c_str());
        return 1;
    }
    logd::cStopMark mark;
    logd::cLogService service(store, mark);
    if (!service.Init("log", 3503)) {
        std::fprintf(stderr, "logd: cannot open the access point\n");
        return 1;
    }
    // Taken once the service can run, so that a start that fails leaves the last run's
    // mark as it was. Without its mark the service still keeps the records it can: the
    // mark only tells the next start about those it could not.
    logd::cStopMark::Left left;
    if (!mark.Open(path + ".running", left, error)) {
        FWK_TRACE("LOGD", "033", 1, "no stop mark", error);
    }
    if (left.unclean) {
        service.RecordPossibleLoss(left);
    }
    service.Run();
    service.DeInit();
    service.Commit();
    mark.Close(store.Unstored(), store.LastStored());
    journalIO::journalioDeinit();
    secureIO::secureioDeinit();
    sysk::syskDeinit();
    fwk::fwkDeinit(true);
    return 0;
}
