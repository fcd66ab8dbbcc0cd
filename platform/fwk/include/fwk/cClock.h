#pragma once

#include <cstdint>

namespace fwk {

// The process's clock. It reads the system clocks unless a test has taken it over
// with Set(); from then on time stands still until the test advances it, and the
// message loop's timers run on the same clock.
class cClock {
public:
    // Wall time: milliseconds since 1970-01-01 UTC.
    static std::int64_t NowMs();
    // Milliseconds on a clock that never jumps, for timers and timeouts.
    static std::int64_t MonotonicMs();
    // The system's monotonic clock even while a test holds the clock: for waits on
    // other processes, which no test can advance.
    static std::int64_t SystemMonotonicMs();

    // Takes the clock over at the given wall time.
    static void Set(std::int64_t wallMs);
    // Moves a taken-over clock forward; both wall and monotonic time advance.
    static void Advance(std::int64_t ms);
    // Gives the clock back to the system.
    static void Release();
    static bool IsManual();
};

} // namespace fwk
