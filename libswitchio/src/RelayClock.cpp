#include "switchio/RelayClock.h"

#include "fwk/cClock.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"

#include <fcntl.h>

namespace switchIO {

namespace {
// A boot id is 36 characters and a line end; a file holding more is no boot id file.
constexpr std::size_t kMaxBootIdBytes = 64;
} // namespace

std::int64_t WallClockOffsetMs() {
    return fwk::cClock::NowMs() - fwk::cClock::MonotonicMs();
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
