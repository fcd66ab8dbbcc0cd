// boardctl's system commands: versions, time zone, self tests, disks, processes and
// the watchdog.
#include "BoardCall.h"

#include "board/names.h"
#include "board/system.h"
#include "fwk/TraceText.h"

namespace boardctl {

namespace {

// Collects the wanted names as keys with empty values, then asks for them in one "single" query.
int OnVersion(const Call& call) {
    Fields versions;
    std::string error;
    for (std::size_t n = 1; n <= call.ArgCount(); ++n) {
        const std::string& option = call.Arg(n);
        if (option == "-all" || option == "-patch") {
            // "-all" and "-patch" take over as soon as they are met: names collected so far are
            // dropped and later options are not looked at. "ver -os -all" therefore lists the
            // packages alone.
            versions.clear();
            board::QuerySystemVersion(option == "-all" ? "allpackages" : "patches", versions,
                                      error);
            PrintFields(call, versions, "\t");
            return 0;
        }
        if (option == "-os") {
            versions["os"] = "";
        } else if (option == "-kernel") {
            versions["kernel"] = "";
        } else if (option == "-fw") {
            versions["Application"] = "";
        } else if (option.size() > 1 && option[0] == '-') {
            // Any other option asks for the package of that name, so "-abc" becomes "abc". A lone
            // "-" and words without a dash are ignored.
            versions[option.substr(1)] = "";
        }
    }
    const bool ok = board::QuerySystemVersion("single", versions, error);
    PrintFields(call, versions, "\t");
    return Result(ok);
}

// The table requires no argument, so the handler tests the count before each Arg. "tz" alone and
// "tz set" without a zone both end at the unknown command line.
int OnTimeZone(const Call& call) {
    std::string zone;
    std::string error;
    if (call.ArgCount() >= 1 && call.Arg(1) == "get") {
        if (!board::GetTimeZone(zone, error)) {
            call.out << "Error determining current local timezone info, Error: " << error << " !\n";
            return -1;
        }
        call.out << "current local timezone: " << zone << "\n";
        return 0;
    }
    if (call.ArgCount() >= 2 && call.Arg(1) == "set") {
        zone = call.Arg(2);
        // The name is checked before SetTimeZone gets it, and the lines below print it only after
        // it has passed.
        if (!Text(call, zone, "time zone", board::IsZoneName)) {
            return -1;
        }
        if (!board::SetTimeZone(zone, error)) {
            call.out << "Error setting timezone: " << zone << ", Error: " << error << " !\n";
            return -1;
        }
        call.out << "Set timezone to " << zone << " successfully !\n";
        return 0;
    }
    call.out << "Error: unknown command !\n";
    return -1;
}

// Each kind sets `ok` and may fill `error`; the shared end turns them into a line and a result.
int OnSelfTest(const Call& call) {
    const std::string& kind = call.Arg(1);
    std::string error;
    bool ok = false;
    if (kind == "flash") {
        ok = board::selfTestFlash(error);
    } else if (kind == "ram") {
        ok = board::selfTestRam({"rand", "sub", "and", "div", "mul", "or", "xor"}, error);
    } else if (kind == "proclist") {
        Fields processes;
        ok = board::selfTestListRunningProcesses(processes, error);
        // The process list is printed only after success; a failed run shows just its error.
        if (ok) {
            PrintFields(call, processes, "\t\t");
        }
    } else if (kind == "sm") {
        ok = board::selfTestSm(error);
    } else {
        // An unknown kind is raw text from the command line, so it goes through ConsoleText. The
        // failure line further down prints it directly, as by then it is one of the four known
        // words.
        call.out << "Unknown selftest: " << fwk::ConsoleText(kind) << "\n";
        return -1;
    }
    // A test that fails without an error text prints no line and shows in the result alone.
    if (!ok && !error.empty()) {
        call.out << "Selftest \"" << kind << "\" failed: " << error << "\n";
    }
    return Result(ok);
}

// Serves "diskfree", "disk" and "diskuse", the last by way of the final else. Without an argument
// it measures the root.
int OnDisk(const Call& call) {
    const bool hasPath = call.ArgCount() >= 1;
    const std::string path = hasPath ? call.Arg(1) : "/";
    if (!Text(call, path, "path", board::IsPathName)) {
        return -1;
    }
    // For display only: plain "disk" shows "root (/)" but still asks for the size of "/".
    const std::string shownPath = hasPath ? path : "root (/)";
    if (call.Word() == "diskfree") {
        call.out << "Free disk space for path: " << shownPath
                 << " is [bytes]: " << board::GetFreeDiskSpace(path);
    } else if (call.Word() == "disk") {
        call.out << "Disk size for path: " << shownPath
                 << " is [bytes]: " << board::GetDiskSize(path);
    } else {
        call.out << "Used disk size for path: " << shownPath
                 << " is [bytes]: " << board::GetUsedDiskSpace(path);
    }
    call.out << "\n";
    return 0;
}

int OnKill(const Call& call) {
    std::string error;
    // The name must pass its check before any process is looked up by it; a refusal gives -1 and
    // its own line.
    if (!Text(call, call.Arg(1), "process name", board::IsProcessName)) {
        return -1;
    }
    return Result(board::KillProcessByName(call.Arg(1), error));
}

int OnWatchdog(const Call&) {
    return board::TriggerSysWD();
}

// Does nothing itself, so "boardctl test" runs only the board's init and deinit in main and prints
// "ret=0".
int OnTest(const Call&) {
    return 0;
}

} // namespace

// "ver", "selftest" and "sigkill" need their first argument and leave that check to the table;
// "tz" and the disk words handle a missing one themselves.
std::vector<Command> SystemCommands() {
    return {
        {"ver", 1, OnVersion, 0},  {"tz", 0, OnTimeZone, 0},   {"selftest", 1, OnSelfTest, 0},
        {"wdt", 0, OnWatchdog, 0}, {"diskfree", 0, OnDisk, 0}, {"disk", 0, OnDisk, 0},
        {"diskuse", 0, OnDisk, 0}, {"sigkill", 1, OnKill, 0},  {"test", 0, OnTest, 0},
    };
}

} // namespace boardctl
