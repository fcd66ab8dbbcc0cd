#include "cStopMark.h"

#include "fwk/cTracepoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace logd {

namespace {
// The number as ten digits and a line end: every count has the same width, so a new
// one always overwrites the old in place.
constexpr std::size_t kDigits = 10;
constexpr std::size_t kSize = kDigits + 1;
constexpr std::size_t kLargest = 9999999999;

bool WriteCount(int fd, std::size_t count) {
    char text[kSize + 1];
    std::snprintf(text, sizeof text, "%010zu\n", count < kLargest ? count : kLargest);
    return ::pwrite(fd, text, kSize, 0) == static_cast<ssize_t>(kSize);
}

// The number a mark holds, or -1 when its bytes are not a mark's.
long long ReadCount(int fd) {
    char text[kSize + 1] = {};
    if (::pread(fd, text, sizeof text, 0) != static_cast<ssize_t>(kSize) || text[kDigits] != '\n') {
        return -1;
    }
    long long count = 0;
    for (std::size_t i = 0; i < kDigits; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        count = count * 10 + (text[i] - '0');
    }
    return count;
}
} // namespace

cStopMark::~cStopMark() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool cStopMark::Open(const std::string& path, bool& unclean, long long& held, std::string& error) {
    unclean = false;
    held = 0;
    // Not through a link someone else has put there.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // An empty file was made now (or by a start that died before it wrote its number).
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size != 0) {
        unclean = true;
        held = ReadCount(fd);
    }
    if (!WriteCount(fd, 0) || (size > static_cast<off_t>(kSize) && ::ftruncate(fd, kSize) != 0)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_written = 0;
    return true;
}

void cStopMark::Hold(std::size_t count) {
    if (m_fd < 0 || count == m_written) {
        return;
    }
    if (!WriteCount(m_fd, count)) {
        FWK_TRACE("LOGD", "031", 1, "stop mark not written", std::strerror(errno));
        return;
    }
    m_written = count;
}

void cStopMark::Close(std::size_t count) {
    if (m_fd < 0) {
        return;
    }
    Hold(count);
    ::close(m_fd);
    m_fd = -1;
    if (count == 0 && ::unlink(m_path.c_str()) != 0) {
        FWK_TRACE("LOGD", "032", 1, "stop mark not removed", std::strerror(errno));
    }
}

} // namespace logd
