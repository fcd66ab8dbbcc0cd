/*
 * Wraps a POSIX file descriptor and adds helpers that work on whole files by path. A cFile owns at
 * most one descriptor, which Open replaces and the destructor closes. WriteAtomic writes a
 * temporary beside the target, syncs it and renames it over the target; RemoveTemporaries later
 * clears temporaries whose writers have ended, recognising them by the pid in their names.
 */
#include "fwk/cFile.h"

#include "fwk/cData.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fwk {

cFile::~cFile() { Close(); }

bool cFile::Open(const std::string& path, int flags, int mode) {
    Close();
    do {
        m_fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (m_fd < 0 && errno == EINTR);
    return m_fd >= 0;
}

void cFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Reads from the current position up to maxBytes, or to the end of the file when maxBytes is 0. An
// error returns false, and data then holds what was read before it.
bool cFile::Read(cData& data, std::size_t maxBytes) {
    if (m_fd < 0) {
        return false;
    }
    data.Clear();
    unsigned char chunk[65536];
    while (maxBytes == 0 || data.Size() < maxBytes) {
        std::size_t want = sizeof chunk;
        if (maxBytes != 0 && maxBytes - data.Size() < want) {
            want = maxBytes - data.Size();
        }
        const ssize_t got = ::read(m_fd, chunk, want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        data.Append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

bool cFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    // write may accept fewer bytes than asked, so the loop carries on from where it stopped. With
    // size 0 nothing is written and the result is true.
    while (done < size) {
        const ssize_t written = ::write(m_fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool cFile::KeepPrivate(const std::string& path, bool create) {
    // O_NOFOLLOW makes the open fail on a symbolic link, so the mode of the link's target isn't
    // changed.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        // Without create, a missing file counts as success, since there is nothing to narrow.
        return !create && errno == ENOENT;
    }
    // The mode given to open applies only to a file it creates; fchmod narrows one that already
    // existed.
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return narrowed;
}

bool cFile::Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::size_t cFile::GetSize(const std::string& path) {
    struct stat info {};
    // A file that can't be examined also gives 0, so 0 doesn't tell an empty file from a missing
    // one.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

bool cFile::Delete(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool cFile::ReadAll(const std::string& path, cData& data) {
    cFile file;
    return file.Open(path, O_RDONLY) && file.Read(data, 0);
}

namespace {
constexpr char kTemporaryMark[] = ".tmp.";

// The folder's entry itself must reach the disk for a rename to survive a power loss.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return synced;
}

// The pid of a temporary's writer, or 0 for a name that is no temporary of WriteAtomic.
long TemporaryWriter(const std::string& name) {
    const std::size_t mark = name.rfind(kTemporaryMark);
    // A mark below 2 would leave no file name between the leading dot and the mark.
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) {
        return 0;
    }
    const std::string digits = name.substr(mark + sizeof kTemporaryMark - 1);
    // Nine digits at most keep the number within a 32-bit pid_t for the later kill. ".a.tmp.123"
    // gives 123, ".a.tmp.12x" gives 0.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::strtol(digits.c_str(), nullptr, 10);
}
} // namespace

bool cFile::WriteAtomic(const std::string& path, const void* data, std::size_t size, int mode) {
    // A hidden name beside the file, so that a reader scanning the folder for its
    // entries never takes the half-written temporary for one of them.
    const std::size_t slash = path.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    // For "dir/a" and pid 123 this is "dir/.a.tmp.123". Staying in the same folder keeps the
    // rename within one file system, which rename needs.
    const std::string temporary = path.substr(0, base) + "." + path.substr(base) + kTemporaryMark +
                                  std::to_string(::getpid());
    cFile file;
    // The content is synced before the rename, so that a power loss can't leave the new name on
    // data that never reached the disk.
    bool written = file.Open(temporary, O_WRONLY | O_CREAT | O_TRUNC, mode) && file.Write(data, size) &&
                   ::fsync(file.m_fd) == 0;
    file.Close();
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        // False here means the new content is already in place but the folder could not be synced.
        return SyncFolder(path.substr(0, base));
    }
    ::unlink(temporary.c_str());
    return false;
}

// Writes into the existing file instead of replacing it, so its inode and mode stay. The final
// ftruncate cuts off the old tail: 4 bytes over a file of 10 leave 4.
bool cFile::Overwrite(const std::string& path, const void* data, std::size_t size, int mode) {
    cFile file;
    return file.Open(path, O_WRONLY | O_CREAT, mode) && file.Write(data, size) &&
           ::ftruncate(file.m_fd, static_cast<off_t>(size)) == 0;
}

// Returns how many files were removed, 0 also when the folder can't be opened. This process's own
// pid counts as gone, so call it only while no WriteAtomic of this process is running in the
// folder.
int cFile::RemoveTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const long writer = TemporaryWriter(entry->d_name);
        if (writer <= 0) {
            continue;
        }
        // A running writer may be in the middle of its write.
        const bool gone = writer == ::getpid() || (::kill(static_cast<pid_t>(writer), 0) != 0 && errno == ESRCH);
        // Signal 0 only tests for the process. ESRCH alone proves it gone; a refusal for lack of
        // permission means it still runs, and its file stays.
        if (gone && ::unlink((folder + "/" + entry->d_name).c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace fwk
