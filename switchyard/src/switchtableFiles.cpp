#include "switchtableFiles.h"

#include "journalio/AuditApi.h"
#include "journalio/AuditVocabulary.h"

#include "fwk/cPropertyList.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace switchYard::switchtable {

std::string CrontabProgram() {
    return fwk::fwkProperties().GetStringForKey("switchtable.crontab", "/usr/bin/crontab");
}
std::string Cronfile() {
    return fwk::fwkProperties().GetStringForKey("switchtable.cronfile", "/tmp/switchtable.cron");
}
std::string CrondLog() {
    return fwk::fwkProperties().GetStringForKey("switchtable.crondlog", "/tmp/crond.log");
}
std::string ToolFolder() {
    return fwk::fwkProperties().GetStringForKey("switchtable.tool-folder", kDefaultToolFolder);
}
std::string PathLine(const std::string& folder) {
    return "PATH=" + folder;
}

std::string ReadAll(int fd, off_t limit) {
    std::string text;
    char chunk[4096];
    while (fd >= 0 && static_cast<off_t>(text.size()) < limit) {
        const std::size_t want =
            std::min<std::size_t>(sizeof chunk, static_cast<std::size_t>(limit) - text.size());
        const ssize_t got = ::pread(fd, chunk, want, static_cast<off_t>(text.size()));
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

bool WriteNewFile(const std::string& path, const std::string& text) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    const bool ok = ::close(fd) == 0 && written == text.size();
    if (!ok) {
        ::unlink(path.c_str());
    }
    return ok;
}

void AuditRelSwt(const std::string& text) {
    logClient::CreateAuditRecord(journalIO::kLogClassSystem, journalIO::kLevelInfo,
                                 journalIO::kEventRelSwt, text);
}

} // namespace switchYard::switchtable
