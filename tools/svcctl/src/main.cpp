// svcctl: one command to the service control manager.
//
//   svcctl help|list|snoop <pid>|systeminfo [<kind>]|reboot [<delay>]|setconfig <name>=<value>
//          [-scm.sap 127.0.0.1:<port>]
//
// Ends after the answer, when the manager closes the connection, or on Ctrl-C; a
// failure is one line on standard error and the exit code says which
// (tools::ExitCode).
#include "cSvcCtlService.h"

#include "tools/ToolExit.h"

#include "fwk/fwk.h"

#include <cstdio>

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    tools::QuietTraces();
    int code = tools::kExitArguments;
    {
        cSvcCtlService service;
        service.Init("svcctl", 0);
        std::string reason;
        if (service.SetCommand(argc, argv, reason)) {
            if (tools::ReadBusKey(reason)) {
                service.Run();
                code = service.GetReturnCode();
            } else {
                tools::PrintError("svcctl", "nothing sent: " + reason);
                code = tools::kExitFailed;
            }
        } else if (service.HelpAsked()) {
            std::printf("%s\n", reason.c_str());
            code = tools::kExitDone;
        } else {
            tools::PrintError("svcctl", reason);
        }
        service.DeInit();
    }
    fwk::fwkDeinit(false);
    return code;
}
