#include "cStopMark.h"

#include "fwk/cTracepoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace logd {

namespace {
// The number as ten digits, a blank, the id as nineteen digits and a line end: every
// mark has the same width, so a new one always overwrites the old in place. The older
// form was the number and the line end alone.
constexpr std::size_t kCountDigits = 10;
constexpr std::size_t kIdDigits = 19;
constexpr std::size_t kOldSize = kCountDigits + 1;
constexpr std::size_t kSize = kCountDigits + 1 + kIdDigits + 1;
constexpr std::size_t kLargest = 9999999999;

bool WriteMark(int fd, std::size_t count, long long lastStored) {
    char text[kSize + 1];
    std::snprintf(text, sizeof text, "%010zu %019lld\n", count < kLargest ? count : kLargest,
                  lastStored > 0 ? lastStored : 0);
    return ::pwrite(fd, text, kSize, 0) == static_cast<ssize_t>(kSize);
}

// The digits as a number, or -1 when one is no digit.
long long Digits(const char* text, std::size_t count) {
    long long number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// What a mark's bytes say; `held` is -1 when they are not a mark's.
void ReadMark(int fd, cStopMark::Left& left) {
    char text[kSize + 1] = {};
    const ssize_t got = ::pread(fd, text, sizeof text, 0);
    left.held = -1;
    left.lastStored = -1;
    if (got == static_cast<ssize_t>(kOldSize) && text[kCountDigits] == '\n') {
        left.held = Digits(text, kCountDigits);
    } else if (got == static_cast<ssize_t>(kSize) && text[kCountDigits] == ' ' &&
               text[kSize - 1] == '\n') {
        const long long id = Digits(text + kCountDigits + 1, kIdDigits);
        if (id >= 0) {
            left.held = Digits(text, kCountDigits);
            left.lastStored = left.held >= 0 ? id : -1;
        }
    }
}
} // namespace

long long cStopMark::Left::Lost(long long lastStoredNow) const {
    if (held < 0) {
        return -1;
    }
    // Without the id, or with a store whose ids are behind it (not the one the mark
    // speaks of), none of them is known to be stored.
    if (lastStored < 0 || lastStoredNow < lastStored) {
        return held;
    }
    const long long storedSince = lastStoredNow - lastStored;
    return storedSince >= held ? 0 : held - storedSince;
}

cStopMark::~cStopMark() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool cStopMark::Open(const std::string& path, Left& left, std::string& error) {
    left = Left();
    // Not through a link someone else has put there.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // An empty file was made now (or by a start that died before it wrote its mark).
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size != 0) {
        left.unclean = true;
        ReadMark(fd, left);
    }
    if (!WriteMark(fd, 0, 0) || (size > static_cast<off_t>(kSize) && ::ftruncate(fd, kSize) != 0)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_count = 0;
    m_lastStored = 0;
    return true;
}

void cStopMark::Hold(std::size_t count, long long lastStored) {
    if (m_fd < 0 || (count == m_count && lastStored == m_lastStored)) {
        return;
    }
    if (!WriteMark(m_fd, count, lastStored)) {
        FWK_TRACE("LOGD", "031", 1, "stop mark not written", std::strerror(errno));
        return;
    }
    m_count = count;
    m_lastStored = lastStored;
}

void cStopMark::Close(std::size_t count, long long lastStored) {
    if (m_fd < 0) {
        return;
    }
    Hold(count, lastStored);
    ::close(m_fd);
    m_fd = -1;
    if (count == 0 && ::unlink(m_path.c_str()) != 0) {
        FWK_TRACE("LOGD", "032", 1, "stop mark not removed", std::strerror(errno));
    }
}

} // namespace logd
