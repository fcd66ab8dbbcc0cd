// linkctl: one command to the network service.
//
//   linkctl -command <starteth|stopeth|restart|iptopen|iptclose|sniff> [-name ...]
//           [-linkward.sap 127.0.0.1:<port>]
//
// Prints what happens; after a command carried out it prints the interface notices
// until the network service closes the connection or Ctrl-C. A failure is one line on
// standard error and the exit code says which (tools::ExitCode).
#include "cLinkCtlService.h"

#include "tools/ToolExit.h"

#include "fwk/fwk.h"
#include "linkio/linkio.h"

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    linkIO::linkioInit();
    fwk::fwkParseArgs(argc, argv);
    tools::QuietTraces();
    int code = tools::kExitArguments;
    {
        cLinkCtlService service;
        service.Init("linkctl", 0);
        std::string reason;
        if (!service.CheckArgs(reason)) {
            tools::PrintError("linkctl", reason);
        } else if (!tools::ReadBusKey(reason)) {
            tools::PrintError("linkctl", "nothing sent: " + reason);
            code = tools::kExitFailed;
        } else {
            service.Run();
            code = service.GetReturnCode();
        }
        service.DeInit();
    }
    linkIO::linkioDeinit();
    fwk::fwkDeinit(true);
    return code;
}
