#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The board's system functions, each on a state file of the board folder:
// "watchdog", "versions" and "patches" ("<name> <version>" lines), "disks"
// ("<mount point> <size> <used>" lines, bytes), "tamper" (1 OK, 2 released, 3 OK
// but released in the past; 1 without the file), "powport1" and "powport2",
// "battery" ("<mV> <percent>"), "current12v" (mA), "ntp" ("<port> <offset ms>"
// lines of the NTP servers heard), "timezone" ("UTC" without the file), "selftest"
// ("<test> <error>" lines of the tests that fail: "flash", "ram", "sm") and
// "processes" ("<pid> <name>" lines).
namespace board {

void boardInit();
void boardDeinit();

// 0 on success.
int TriggerSysWD();

// Kind "single" fills the versions of the keys asked for ("os", "kernel",
// "Application" or a package); "allpackages" and "patches" replace the map with
// every package or patch.
bool QuerySystemVersion(const std::string& kind, std::map<std::string, std::string>& versions,
                        std::string& error);

// Bytes of the file system holding the path (the longest mount point that is a
// prefix of it), or -1 for a path of the wrong form or on no known file system.
std::int64_t GetFreeDiskSpace(const std::string& path);
std::int64_t GetDiskSize(const std::string& path);
std::int64_t GetUsedDiskSpace(const std::string& path);

// 1, 2 or 3; 0 when the state cannot be read.
int ReadTamperStatus();
// Below 0 on failure.
int TamperReboot();

// Ports 1 and 2.
bool PowerSwitchPort(unsigned int port, bool on);
int GetBattVoltage_mv();
int GetBattVoltage_percent();
int GetCurrent12v_mA();

// True when the NTP server on that port is heard with an offset of at most
// `offsetLimitMs`.
bool IsNTPsynchronized(unsigned short port, std::uint32_t offsetLimitMs);

bool GetTimeZone(std::string& zone, std::string& error);
bool SetTimeZone(const std::string& zone, std::string& error);

bool selfTestFlash(std::string& error);
bool selfTestRam(const std::vector<std::string>& patterns, std::string& error);
bool selfTestSm(std::string& error);
// The running processes by pid.
bool selfTestListRunningProcesses(std::map<std::string, std::string>& processes,
                                  std::string& error);
bool KillProcessByName(const std::string& name, std::string& error);

} // namespace board
