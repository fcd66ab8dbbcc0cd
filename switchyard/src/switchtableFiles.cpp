/*
 * Answers where the scheduler's files and programs are, and holds the file handling its parts
 * build on. Most places are a property with a default, asked for anew at each call. The
 * blacklist's place is derived from Cronfile(), so setting that property moves the blacklist
 * along, while the log has a property of its own. IsOwnFolder and WriteNewFile return false with
 * the reason in words and leave the reporting to the caller.
 */
#include "switchtableFiles.h"

#include "journalio/AuditApi.h"
#include "journalio/AuditVocabulary.h"

#include "fwk/cPropertyList.h"
#include "syskit/sysk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace switchYard::switchtable {

namespace {
std::string OwnFolder() {
    return sysk::GetRootDir() + "/cron";
}

// Gives "." for "a.cron", "/" for "/a.cron" and "/x" for "/x/a.cron".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}
} // namespace

std::string CrontabProgram() {
    return fwk::fwkProperties().GetStringForKey("switchtable.crontab", "/usr/bin/crontab");
}
std::string Cronfile() {
    return fwk::fwkProperties().GetStringForKey("switchtable.cronfile",
                                                OwnFolder() + "/switchtable.cron");
}
std::string CrondLog() {
    return fwk::fwkProperties().GetStringForKey("switchtable.crondlog", OwnFolder() + "/crond.log");
}
std::string ToolFolder() {
    return fwk::fwkProperties().GetStringForKey("switchtable.tool-folder", "/kvr/omvu");
}
std::string CronFolder() {
    return FolderOf(Cronfile());
}
std::string BlacklistFile() {
    return CronFolder() + "/switchtable.blacklist";
}

bool IsOwnFolder(const std::string& path, std::string& reason) {
    const std::string folder = FolderOf(path);
    // mkdir makes the last folder only, so its parent has to exist. EEXIST also comes for a file
    // or a link of that name, which is why the checks below follow in either case.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        reason =
            "the folder " + folder + " of " + path + " cannot be made: " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        reason = "the folder " + folder + " of " + path + " is not a folder";
        return false;
    }
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
        reason = "the folder " + folder + " of " + path + " belongs to another user";
        return false;
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "the folder " + folder + " of " + path + " may be written by others";
        return false;
    }
    return true;
}

// pread leaves the descriptor's own offset alone, so reading does not move the place of a program
// that writes through the same open file. An error or the end of the file gives what was read so
// far, a negative fd an empty text.
std::string ReadAll(int fd, off_t limit, off_t from) {
    std::string text;
    char chunk[4096];
    while (fd >= 0 && static_cast<off_t>(text.size()) < limit) {
        // A limit of 5000 asks for 4096 bytes, then for 904. The loop condition keeps the limit
        // above the text's size, so the difference cannot wrap.
        const std::size_t want =
            std::min<std::size_t>(sizeof chunk, static_cast<std::size_t>(limit) - text.size());
        const ssize_t got = ::pread(fd, chunk, want, from + static_cast<off_t>(text.size()));
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

bool WriteNewFile(const std::string& path, const std::string& text, std::string& error) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    int failure = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is given as the reason.
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // close can report a write error that came late; an earlier failure keeps its own reason.
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure != 0) {
        error = path + ": " + std::strerror(failure);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

void AuditRelSwt(const std::string& text) {
    logClient::CreateAuditRecord(journalIO::kLogClassSystem, journalIO::kLevelInfo,
                                 journalIO::kEventRelSwt, text);
}

} // namespace switchYard::switchtable
