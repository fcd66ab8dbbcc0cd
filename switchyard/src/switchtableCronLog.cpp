#include "switchtable.h"
#include "switchtableFiles.h"

#include "fwk/TraceText.h"
#include "fwk/cTracepoint.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace switchYard {

using namespace switchtable;

namespace {
constexpr unsigned kLogCheckPeriodSec = 3600;
// What the cron log check shows of the log.
constexpr off_t kCrondLogShown = 255;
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
    // A row opens the log when it starts and writes when its switchctl ends: what such
    // a row wrote to the log taken last time, after it was read, is read now.
    if (m_takenLog >= 0) {
        ReportCrondText(ReadAll(m_takenLog, kCrondLogShown, m_takenRead));
        ::close(m_takenLog);
        m_takenLog = -1;
    }
    const std::string path = CrondLog();
    const std::string taken = path + ".taken";
    // The log is taken aside before it is read: a row that starts meanwhile makes a new
    // one for the next check. A log taken by a check that did not end (the relay
    // manager stopped) is read first, the log itself at the next check.
    struct stat status {};
    if (::lstat(taken.c_str(), &status) != 0 && ::rename(path.c_str(), taken.c_str()) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            FWK_TRACE(kModule, "038", 1,
                      "Crond Logfile: cannot be taken aside: " + std::string(std::strerror(error)),
                      path);
        }
        return;
    }
    // Only a regular file of its own is read. The rows neither follow a link nor wait
    // for a pipe there, but cannot write past it: it is removed (never followed).
    const int fd = ::open(taken.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool ownFile =
        fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
    ::unlink(taken.c_str());
    if (!ownFile) {
        FWK_TRACE(kModule, "038", 1, "Crond Logfile: not a file of its own, removed: " + path, "");
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    m_takenLog = fd;
    m_takenRead = status.st_size;
    ReportCrondText(ReadAll(fd, std::min(status.st_size, kCrondLogShown)));
}

void cSwitchtable::ReportCrondText(const std::string& text) {
    if (text.empty()) {
        return;
    }
    // What the rows wrote is quoted as one line, its control bytes escaped once: by the
    // trace output for its detail, here for the record. No line or byte of it stands
    // for a record of its own.
    FWK_TRACE(kModule, "038", 1, "Crond Logfile:", text);
    AuditRelSwt("Something in crond logfile found: " + fwk::ConsoleText(text));
}

} // namespace switchYard
