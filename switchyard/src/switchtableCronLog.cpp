#include "switchtable.h"
#include "switchtableFiles.h"

#include "fwk/cTracepoint.h"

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
    // Only a regular file is read: a link or a device planted there is left alone.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    const bool found = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    if (found) {
        FWK_TRACE(kModule, "038", 1, "Crond Logfile: " + ReadAll(fd, kCrondLogShown), "");
        AuditRelSwt("Something in crond logfile found");
        ::unlink(path.c_str());
    }
    ::close(fd);
}

} // namespace switchYard
