#include "switchio/RelayClock.h"

#include "fwk/cClock.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"

#include <fcntl.h>
#include <time.h>

namespace switchIO {

namespace {
// A boot id is 36 characters and a line end; a file holding more is no boot id file.
constexpr std::size_t kMaxBootIdBytes = 64;
} // namespace

std::int64_t WallClockOffsetMs() {
    if (fwk::cClock::IsManual()) {
        return fwk::cClock::NowMs() - fwk::cClock::MonotonicMs();
    }
    // Both clocks read in nanoseconds, one right after the other, and only their
    // difference rounded: two readings in whole milliseconds would differ by one every
    // other time, and a form written twice would not be the same form.
    timespec wall{};
    timespec monotonic{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
    const std::int64_t ns = (static_cast<std::int64_t>(wall.tv_sec) - monotonic.tv_sec) *
                                1000000000 +
                            (wall.tv_nsec - monotonic.tv_nsec);
    return ns >= 0 ? (ns + 500000) / 1000000 : -((-ns + 500000) / 1000000);
}

std::string BootId() {
    const std::string path = fwk::fwkProperties().GetStringForKey(
        "switchio.boot-id-file", "/proc/sys/kernel/random/boot_id");
    fwk::cFile file;
    fwk::cData data;
    if (!file.Open(path, O_RDONLY) || !file.Read(data, kMaxBootIdBytes + 1) ||
        data.Size() > kMaxBootIdBytes) {
        return "";
    }
    std::string id = data.ToByteString();
    const std::size_t end = id.find_last_not_of(" \t\r\n");
    id.erase(end == std::string::npos ? 0 : end + 1);
    return id;
}

ClockShift ClockShift::Since(const std::string& bootId, std::int64_t offsetMs) {
    ClockShift shift;
    if (bootId.empty() || bootId != BootId()) {
        return shift;
    }
    // An offset no clock of this boot can have (read from a damaged form) gives no step
    // to go by: the times are taken as they are.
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

} // namespace switchIO
