#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The id of the running boot, read once per process from the file the property
// "switchio.boot-id-file" names (default "/proc/sys/kernel/random/boot_id"); empty when
// it cannot be read.
const std::string& BootId();
// Reads the boot id again, for a test that boots its box anew or names another file.
void ReadBootIdAgain();

// How times written in the boot `bootId` at the offset `offsetMs` are taken into this
// process's clock. Written in this boot, they are this clock's, moved by the step the
// wall clock took since (0 when it moved by less than kClockStepMs). From another boot,
// or where the boot cannot be told, they are taken as they are: absolute.
struct ClockShift {
    bool sameBoot = false;
    std::int64_t stepMs = 0;

    static ClockShift Since(const std::string& bootId, std::int64_t offsetMs);
};

// The clock a relay status file's times were set under, in a record of the relay
// manager's own beside the file ("<relay>.dat.clock"): the status file keeps the relay
// status's byte form as every reader knows it. The record belongs to the exact status
// bytes it was written with (their size, and a SHA-256 over them and the record), so a
// status file written without it (a crash between the two writes, or a release that
// knows no record) is met with no record, and its times are taken as they are.
struct StatusClock {
    std::string bootId;
    std::int64_t offsetMs = 0;
    // Which states' times are of that clock: the actual state, and the active and the
    // delayed states by priority.
    bool actual = false;
    std::vector<unsigned char> active;
    std::vector<unsigned char> delayed;

    // The record's file beside the status file at `statusPath`.
    static std::string PathBeside(const std::string& statusPath);
    // Writes the record of the status bytes, readable by its owner only. It serves only
    // the boot that wrote it and a record written in part is no record, so it is written
    // in place without syncs.
    bool Write(const std::string& path, const unsigned char* status, std::size_t size) const;
    // Reads the record of the status bytes: false, leaving this one as it was, when there
    // is none, it is damaged or it belongs to other bytes.
    bool Read(const std::string& path, const unsigned char* status, std::size_t size);
};

} // namespace switchIO
