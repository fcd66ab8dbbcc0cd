#include "switchio/RelayClock.h"

#include "fwk/cClock.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSHA_256.h"
#include "fwk/cSerializeBuffer.h"

#include <fcntl.h>
#include <time.h>

#include <cstring>

namespace switchIO {

namespace {
// A boot id is 36 characters and a line end; a file holding more is no boot id file.
constexpr std::size_t kMaxBootIdBytes = 64;

// The record's own version, the first two bytes of its file.
constexpr std::uint16_t kRecordVersion = 1;
// Size, boot id, offset, the priorities of both registers and the digest: well below this.
constexpr std::size_t kMaxRecordBytes = 4096;

std::string& HeldBootId() {
    static std::string id;
    return id;
}
bool& BootIdRead() {
    static bool read = false;
    return read;
}

// The SHA-256 of the status bytes followed by the record's own; empty when it could not
// be made.
fwk::cData Digest(const unsigned char* status, std::size_t size, const unsigned char* record,
                  std::size_t recordSize) {
    fwk::cData both(status, size);
    both.Append(record, recordSize);
    fwk::cData digest;
    fwk::cSHA_256().GetHash(both, digest);
    return digest;
}

bool WriteBytes(fwk::cSerializeBuffer& buffer, const std::string& bytes) {
    return buffer.WriteBlock(bytes.data(), bytes.size());
}
bool WriteBytes(fwk::cSerializeBuffer& buffer, const std::vector<unsigned char>& bytes) {
    return buffer.WriteBlock(bytes.data(), bytes.size());
}

// A block of at most `max` bytes.
bool ReadBytes(fwk::cSerializeBuffer& buffer, std::size_t max, std::string& bytes) {
    std::size_t size = 0;
    const unsigned char* data = buffer.ReadBlock(size);
    if (data == nullptr || size > max) {
        return false;
    }
    bytes.assign(reinterpret_cast<const char*>(data), size);
    return true;
}
bool ReadBytes(fwk::cSerializeBuffer& buffer, std::size_t max, std::vector<unsigned char>& bytes) {
    std::size_t size = 0;
    const unsigned char* data = buffer.ReadBlock(size);
    if (data == nullptr || size > max) {
        return false;
    }
    bytes.assign(data, data + size);
    return true;
}
} // namespace

std::int64_t WallClockOffsetMs() {
    if (fwk::cClock::IsManual()) {
        return fwk::cClock::NowMs() - fwk::cClock::MonotonicMs();
    }
    // Both clocks read in nanoseconds, one right after the other, and only their
    // difference rounded: two readings in whole milliseconds would differ by one every
    // other time, and a record written twice would not be the same record.
    timespec wall{};
    timespec monotonic{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
    const std::int64_t ns = (static_cast<std::int64_t>(wall.tv_sec) - monotonic.tv_sec) *
                                1000000000 +
                            (wall.tv_nsec - monotonic.tv_nsec);
    return ns >= 0 ? (ns + 500000) / 1000000 : -((-ns + 500000) / 1000000);
}

void ReadBootIdAgain() {
    const std::string path = fwk::fwkProperties().GetStringForKey(
        "switchio.boot-id-file", "/proc/sys/kernel/random/boot_id");
    std::string& id = HeldBootId();
    id.clear();
    BootIdRead() = true;
    fwk::cFile file;
    fwk::cData data;
    if (!file.Open(path, O_RDONLY) || !file.Read(data, kMaxBootIdBytes + 1) ||
        data.Size() > kMaxBootIdBytes) {
        return;
    }
    id = data.ToByteString();
    const std::size_t end = id.find_last_not_of(" \t\r\n");
    id.erase(end == std::string::npos ? 0 : end + 1);
}

const std::string& BootId() {
    // The boot does not change while the process runs: one read serves every save.
    if (!BootIdRead()) {
        ReadBootIdAgain();
    }
    return HeldBootId();
}

ClockShift ClockShift::Since(const std::string& bootId, std::int64_t offsetMs) {
    ClockShift shift;
    if (bootId.empty() || bootId != BootId()) {
        return shift;
    }
    // An offset no clock of this boot can have (read from a damaged record) gives no
    // step to go by: the times are taken as they are.
    std::int64_t step = 0;
    if (__builtin_sub_overflow(WallClockOffsetMs(), offsetMs, &step)) {
        return shift;
    }
    shift.sameBoot = true;
    if (step <= -kClockStepMs || step >= kClockStepMs) {
        shift.stepMs = step;
    }
    return shift;
}

std::string StatusClock::PathBeside(const std::string& statusPath) {
    return statusPath + ".clock";
}

// Version (2 bytes), the status bytes' size (4), the boot id (a block), the offset (8),
// the actual state's flag (1), the priorities of the active and of the delayed states of
// the clock (a block each); then the SHA-256 of the status bytes followed by all of that
// (a block), which ties the record to the status file and tells a record cut or written
// only in part.
bool StatusClock::Write(const std::string& path, const unsigned char* status,
                        std::size_t size) const {
    fwk::cSerializeBuffer buffer;
    if (!buffer.WriteInt(kRecordVersion) || !buffer.WriteInt(static_cast<std::uint32_t>(size)) ||
        !WriteBytes(buffer, bootId) || !buffer.WriteInt(offsetMs) ||
        !buffer.WriteInt(static_cast<std::uint8_t>(actual ? 1 : 0)) ||
        !WriteBytes(buffer, active) || !WriteBytes(buffer, delayed)) {
        return false;
    }
    const fwk::cData digest = Digest(status, size, buffer.Data(), buffer.Size());
    // A record serves only the boot that wrote it and checks itself, so it is written in
    // place without syncs: a save costs the status file's writes and a few microseconds.
    return !digest.Empty() && buffer.WriteBlock(digest.Data(), digest.Size()) &&
           buffer.Size() <= kMaxRecordBytes &&
           fwk::cFile::Overwrite(path, buffer.Data(), buffer.Size(), 0600);
}

bool StatusClock::Read(const std::string& path, const unsigned char* status, std::size_t size) {
    fwk::cFile file;
    fwk::cData bytes;
    if (!file.Open(path, O_RDONLY) || !file.Read(bytes, kMaxRecordBytes + 1) ||
        bytes.Size() > kMaxRecordBytes) {
        return false;
    }
    fwk::cSerializeBuffer buffer = fwk::cSerializeBuffer::View(bytes.Data(), bytes.Size());
    std::uint16_t version = 0;
    std::uint32_t statusSize = 0;
    StatusClock read;
    std::uint8_t actualFlag = 0;
    if (!buffer.ReadInt(version) || version != kRecordVersion || !buffer.ReadInt(statusSize) ||
        !ReadBytes(buffer, kMaxBootIdBytes, read.bootId) || !buffer.ReadInt(read.offsetMs) ||
        !buffer.ReadInt(actualFlag) || actualFlag > 1 || !ReadBytes(buffer, 256, read.active) ||
        !ReadBytes(buffer, 256, read.delayed)) {
        return false;
    }
    const std::size_t body = buffer.Position();
    std::string digest;
    if (!ReadBytes(buffer, 64, digest) || buffer.Remaining() != 0 || statusSize != size) {
        return false;
    }
    // The record speaks only for the bytes it was written with, and only when whole.
    const fwk::cData own = Digest(status, size, bytes.Data(), body);
    if (own.Empty() || digest.size() != own.Size() ||
        std::memcmp(digest.data(), own.Data(), own.Size()) != 0) {
        return false;
    }
    read.actual = actualFlag == 1;
    *this = std::move(read);
    return true;
}

} // namespace switchIO
