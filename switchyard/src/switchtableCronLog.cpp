#include "switchtable.h"
#include "switchtableFiles.h"

#include "fwk/TraceText.h"
#include "fwk/cTracepoint.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace switchYard {

using namespace switchtable;

namespace {
constexpr unsigned kLogCheckPeriodSec = 3600;
// What the cron log check shows of the log.
constexpr std::size_t kCrondLogShown = 255;
} // namespace

void cSwitchtable::OnCheckCrondLogfile(fwk::cMsg& /*msg*/) {
    CheckCrondLogfile();
}

void cSwitchtable::CheckCrondLogfile() {
    FWK_TRACE(kModule, "037", 0, "Check crond logfile: " + CrondLog(), "");
    ReportCrondLog();
    m_logTimer.StartSec(kLogCheckPeriodSec, kMsgCheckLog);
}

void cSwitchtable::ReportCrondLog() {
    const std::string path = CrondLog();
    // Only a regular file of its own is read. The rows neither follow a link nor wait
    // for a pipe there, but cannot write past it: it is removed (never followed).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        return;
    }
    struct stat status {};
    const bool ownFile =
        fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
    if (ownFile && status.st_size == 0) {
        ::close(fd);
        return;
    }
    if (!ownFile) {
        FWK_TRACE(kModule, "038", 1, "Crond Logfile: not a file of its own, removed: " + path, "");
    } else {
        // What the rows wrote is quoted as one line, its control bytes escaped: no line
        // or byte of it stands for a record of its own.
        FWK_TRACE(kModule, "038", 1,
                  "Crond Logfile: " + fwk::ConsoleText(ReadAll(fd, kCrondLogShown)), "");
        AuditRelSwt("Something in crond logfile found");
    }
    ::unlink(path.c_str());
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace switchYard
