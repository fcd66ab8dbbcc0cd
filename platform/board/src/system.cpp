/*
 * Answers questions about versions, disks, battery, clock, self-tests and processes from the
 * board's state entries, and writes the changes back there. Private helpers read and check the
 * state; the public functions turn a failure into their own form, which is -1, false with an error
 * text, or a fallback value. Each call reads the state anew, so a changed entry shows at the next
 * call and no order of calls is needed.
 */
#include "board/system.h"

#include "StateEntries.h"
#include "board/board.h"
#include "board/names.h"
#include "fwk/cHelper.h"

#include <sstream>

namespace board {

namespace {
// The fallback serves twice: as the word handed to ReadWord and as the result when the text is no
// number.
int ReadInt(const std::string& name, int fallback) {
    int value = 0;
    return fwk::cHelper::StringToNum(ReadWord(name, std::to_string(fallback)), value) ? value
                                                                                      : fallback;
}

// The figures of the file system holding `path`: size and used bytes.
bool DiskFigures(const std::string& path, std::int64_t& size, std::int64_t& used) {
    Entries disks;
    if (!IsPathName(path) || !ReadEntries("disks", disks)) {
        return false;
    }
    // The longest mount point holding the path wins: with "/", "/var" and "/var/log" present,
    // "/var/log/box" is counted on "/var/log".
    std::string best;
    for (const auto& disk : disks) {
        const std::string& mount = disk.first;
        // The added slash keeps "/var" from claiming "/variable"; "/" holds every path and is
        // tested apart, since adding a slash would make it "//".
        const bool holds =
            mount == "/" || path == mount || path.compare(0, mount.size() + 1, mount + "/") == 0;
        if (holds && mount.size() >= best.size()) {
            best = mount;
        }
    }
    long long sizeRead = 0;
    long long usedRead = 0;
    std::string rest;
    std::istringstream figures(disks[best]);
    // The entry must be exactly two numbers, size then used: "4000 1500" is accepted, a third word
    // is not. Refusing a used figure above the size keeps the free space from going negative.
    if (best.empty() || !(figures >> sizeRead >> usedRead) || (figures >> rest) ||
        usedRead > sizeRead) {
        return false;
    }
    size = sizeRead;
    used = usedRead;
    return true;
}

// Without the file a full battery.
void ReadBattery(int& millivolts, int& percent) {
    std::string text;
    millivolts = 3600;
    percent = 100;
    if (ReadStateFile("battery", text)) {
        std::istringstream(text) >> millivolts >> percent;
    }
}

// The state lists failing tests, with the error text as the value, so a test without an entry
// passes.
bool SelfTest(const std::string& test, std::string& error) {
    Entries failing;
    if (!ReadEntries("selftest", failing)) {
        error = "self-test state unreadable";
        return false;
    }
    auto it = failing.find(test);
    if (it != failing.end()) {
        error = it->second;
        return false;
    }
    return true;
}
} // namespace

void boardInit() {}

void boardDeinit() {}

int TriggerSysWD() {
    return WriteWord("watchdog", "triggered") ? 0 : -1;
}

bool QuerySystemVersion(const std::string& kind, std::map<std::string, std::string>& versions,
                        std::string& error) {
    Entries known;
    if (kind != "single" && kind != "allpackages" && kind != "patches") {
        error = "unknown kind " + kind;
        return false;
    }
    if (!ReadEntries(kind == "patches" ? "patches" : "versions", known)) {
        error = "version state unreadable";
        return false;
    }
    // For the other two kinds the caller's map is replaced as a whole. For "single" its keys are
    // the question, and their values are filled in below.
    if (kind != "single") {
        versions = known;
        return true;
    }
    for (auto& version : versions) {
        auto it = known.find(version.first);
        if (it == known.end()) {
            // The loop goes on after an unknown package, so known ones still get their version and
            // the error names the last unknown one.
            error = "unknown package " + version.first;
        } else {
            version.second = it->second;
        }
    }
    return error.empty();
}

std::int64_t GetFreeDiskSpace(const std::string& path) {
    std::int64_t size = 0;
    std::int64_t used = 0;
    // A full disk gives 0, so callers must tell that apart from -1 for a failure.
    return DiskFigures(path, size, used) ? size - used : -1;
}

std::int64_t GetDiskSize(const std::string& path) {
    std::int64_t size = 0;
    std::int64_t used = 0;
    return DiskFigures(path, size, used) ? size : -1;
}

std::int64_t GetUsedDiskSpace(const std::string& path) {
    std::int64_t size = 0;
    std::int64_t used = 0;
    return DiskFigures(path, size, used) ? used : -1;
}

int ReadTamperStatus() {
    int status = 0;
    // Results stay within 0 to 3: a word that is no number, or one such as "4", becomes 0.
    return fwk::cHelper::StringToNum(ReadWord("tamper", "1"), status) && status >= 1 && status <= 3
               ? status
               : 0;
}

int TamperReboot() {
    return ReadTamperStatus() != 0 ? 0 : -1;
}

bool PowerSwitchPort(unsigned int port, bool on) {
    return (port == 1 || port == 2) &&
           WriteWord("powport" + std::to_string(port), on ? "on" : "off");
}

int GetBattVoltage_mv() {
    int millivolts = 0;
    int percent = 0;
    ReadBattery(millivolts, percent);
    return millivolts;
}

int GetBattVoltage_percent() {
    int millivolts = 0;
    int percent = 0;
    ReadBattery(millivolts, percent);
    return percent;
}

int GetCurrent12v_mA() {
    return ReadInt("current12v", 0);
}

bool IsNTPsynchronized(unsigned short port, std::uint32_t offsetLimitMs) {
    Entries servers;
    long long offset = 0;
    if (!ReadEntries("ntp", servers)) {
        return false;
    }
    auto it = servers.find(std::to_string(port));
    // Entries are keyed by the port in decimal, and a port without one is not synchronized. The
    // offset may have either sign and the limit is inclusive: with a limit of 40, -40 passes and
    // -41 does not. The cast makes the comparison signed on both sides.
    return it != servers.end() && fwk::cHelper::StringToNum(it->second, offset) &&
           (offset < 0 ? -offset : offset) <= static_cast<long long>(offsetLimitMs);
}

bool GetTimeZone(std::string& zone, std::string& error) {
    const std::string read = ReadWord("timezone", "UTC");
    // The stored word is checked on reading too, not just in SetTimeZone, and `zone` is set once
    // it has passed.
    if (!IsZoneName(read)) {
        error = "time zone state unreadable";
        return false;
    }
    zone = read;
    return true;
}

bool SetTimeZone(const std::string& zone, std::string& error) {
    if (!IsZoneName(zone)) {
        error = "invalid time zone";
        return false;
    }
    if (!WriteWord("timezone", zone)) {
        error = "cannot write the time zone";
        return false;
    }
    return true;
}

bool selfTestFlash(std::string& error) {
    return SelfTest("flash", error);
}

bool selfTestRam(const std::vector<std::string>& patterns, std::string& error) {
    if (patterns.empty()) {
        error = "no test patterns";
        return false;
    }
    return SelfTest("ram", error);
}

bool selfTestSm(std::string& error) {
    return SelfTest("sm", error);
}

bool selfTestListRunningProcesses(std::map<std::string, std::string>& processes,
                                  std::string& error) {
    if (!ReadEntries("processes", processes)) {
        error = "process list unreadable";
        return false;
    }
    return true;
}

bool KillProcessByName(const std::string& name, std::string& error) {
    Entries processes;
    if (!IsProcessName(name)) {
        error = "invalid process name";
        return false;
    }
    if (!ReadEntries("processes", processes)) {
        error = "process list unreadable";
        return false;
    }
    std::size_t killed = 0;
    for (auto it = processes.begin(); it != processes.end();) {
        // The name is the value of an entry, not its key, so several processes can match and all
        // of them go.
        if (it->second == name) {
            // erase invalidates the iterator it is given; the one it returns is the next entry.
            it = processes.erase(it);
            ++killed;
        } else {
            ++it;
        }
    }
    // Without a match the stored list is not rewritten.
    if (killed == 0) {
        error = "no process " + name;
        return false;
    }
    if (!WriteEntries("processes", processes)) {
        error = "cannot write the process list";
        return false;
    }
    return true;
}

} // namespace board
