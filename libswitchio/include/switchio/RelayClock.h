#pragma once

#include <cstdint>
#include <string>

namespace switchIO {

// Relay times are kept as wall-clock times, so that they outlast a power cut; a step of
// the wall clock, by NTP or by hand, would end or lengthen them. Within one boot the wall
// clock's offset from the monotonic clock changes by such steps alone (NTP's slewing
// moves it by far less between two looks), so two offsets taken in one boot tell the
// step between them, also across a restart of the process that holds the times.

// A change of the offset by at least this is a step.
constexpr std::int64_t kClockStepMs = 1000;

// Wall minus monotonic time now, in milliseconds, on the framework's clock.
std::int64_t WallClockOffsetMs();

// The id of the running boot, from the file the property "switchio.boot-id-file" names
// (default "/proc/sys/kernel/random/boot_id"); empty when it cannot be read.
std::string BootId();

// How times read from a form written in the boot `bootId` at the offset `offsetMs` are
// taken into this process's clock. Written in this boot, they are this clock's, moved by
// the step the wall clock took since (0 when it moved by less than kClockStepMs). From
// another boot, or from a form that names no boot, they are taken as they are: absolute.
struct ClockShift {
    bool sameBoot = false;
    std::int64_t stepMs = 0;

    static ClockShift Since(const std::string& bootId, std::int64_t offsetMs);
};

} // namespace switchIO
