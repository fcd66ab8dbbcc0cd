// The relay command tool, by hand or from the switch tables' crontab rows:
//
//   switchctl -command switch -name <relay or group> -state <on|off|disc> -priority <n>
//             [-delay <time>] [-duration <time|inf>] [-power <percent>] [-id <profile id>]
//             [-switchyard.sap 127.0.0.1:3521]
//
// One result line; the exit code says whether the command was carried out
// (tools::ExitCode).
#include "cSwitchCtlService.h"

#include "tools/ToolExit.h"

#include "fwk/fwk.h"

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    fwk::fwkParseArgs(argc, argv);
    tools::QuietTraces();
    int exitCode = tools::kExitArguments;
    {
        cSwitchCtlService service;
        service.Init("switchctl", 0);
        std::string reason;
        if (!service.CheckArgs(reason)) {
            tools::PrintError("switchctl", reason);
        } else if (!tools::ReadBusKey(reason)) {
            tools::PrintError("switchctl", "command not carried out: " + reason);
            exitCode = tools::kExitFailed;
        } else {
            service.Run();
            exitCode = service.GetReturnCode();
        }
        service.DeInit();
    }
    fwk::fwkDeinit(true);
    return exitCode;
}
