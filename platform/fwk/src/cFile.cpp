#include "fwk/cFile.h"

#include "fwk/cData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        return !create && errno == ENOENT;
    }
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
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

bool cFile::Delete(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool cFile::ReadAll(const std::string& path, cData& data) {
    cFile file;
    return file.Open(path, O_RDONLY) && file.Read(data, 0);
}

bool cFile::WriteAtomic(const std::string& path, const void* data, std::size_t size, int mode) {
    // A hidden name beside the file, so that a reader scanning the folder for its
    // entries never takes the half-written temporary for one of them.
    const std::size_t slash = path.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::string temporary = path.substr(0, base) + "." + path.substr(base) + ".tmp." +
                                  std::to_string(::getpid());
    cFile file;
    bool written = file.Open(temporary, O_WRONLY | O_CREAT | O_TRUNC, mode) && file.Write(data, size) &&
                   ::fsync(file.m_fd) == 0;
    file.Close();
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

} // namespace fwk
