/*
 * Serves wall and monotonic time in milliseconds, from the system clocks or from one process-wide
 * manual state. Set switches to manual time, Advance moves both manual clocks together, and
 * Release goes back to the system.
 */
#include "fwk/cClock.h"

#include <time.h>

namespace fwk {

namespace {
struct ClockState {
    bool manual = false;
    std::int64_t wallMs = 0;
    std::int64_t monotonicMs = 0;
};

ClockState& State() {
    static ClockState state;
    return state;
}

std::int64_t ReadMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
} // namespace

std::int64_t cClock::NowMs() { return State().manual ? State().wallMs : ReadMs(CLOCK_REALTIME); }

std::int64_t cClock::MonotonicMs() { return State().manual ? State().monotonicMs : ReadMs(CLOCK_MONOTONIC); }

// Ignores manual time, for waits that really block, such as a poll with a timeout.
std::int64_t cClock::SystemMonotonicMs() { return ReadMs(CLOCK_MONOTONIC); }

void cClock::Set(std::int64_t wallMs) {
    ClockState& state = State();
    if (!state.manual) {
        // Manual monotonic time starts from the real one. A further Set moves only the wall clock,
        // so monotonic time doesn't jump with it.
        state.monotonicMs = ReadMs(CLOCK_MONOTONIC);
    }
    state.manual = true;
    state.wallMs = wallMs;
}

void cClock::Advance(std::int64_t ms) {
    ClockState& state = State();
    if (state.manual && ms > 0) {
        state.wallMs += ms;
        state.monotonicMs += ms;
    }
}

void cClock::Release() { State().manual = false; }

bool cClock::IsManual() { return State().manual; }

} // namespace fwk
