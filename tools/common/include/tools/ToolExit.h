#pragma once

#include <string>

// The bus tools (switchctl, linkctl, svcctl) end with one of these codes, so that
// cron, scripts and operators can tell a command that was carried out from one that
// was not, and why.
namespace tools {

enum ExitCode {
    // The command was carried out.
    kExitDone = 0,
    // The service refused or failed the command, or did not carry it out, or it refused
    // the tool itself: the tool's bus key is not the box's. Also a tool that has no bus
    // key it can read: nothing was sent.
    kExitFailed = 1,
    // The command line is wrong: nothing was sent.
    kExitArguments = 2,
    // The service was not reached, or its answer did not come (or could not be read)
    // within the tool's wait.
    kExitUnreached = 3,
    // switchctl: the relay manager took the command, but a relay's output did not follow
    // yet or its status was not saved, so it is not kept over a restart.
    kExitNotKept = 4,
};

// The tool's own lines say what happened; the framework's traces print only when the
// command line asks for them ("-trace.levels 0,1,2").
void QuietTraces();

// One line on standard error: the tool's name, ": " and the text, which reaches the
// console escaped (it may carry a peer's words).
void PrintError(const char* tool, const std::string& text);

// Why a tool got nowhere when the service at `sap` refused its bus hello: the tool runs
// with another bus key than the box (another user's, or another "-bus.key-file").
std::string RefusedHello(const std::string& service, const std::string& sap);

// Whether the tool can show the box's bus key; else false with why not, naming the key's
// file, so that the tool says so at once (kExitFailed) rather than waiting for a service
// that would refuse it. A tool never makes the key: one made now could not be the box's.
bool ReadBusKey(std::string& reason);

} // namespace tools
