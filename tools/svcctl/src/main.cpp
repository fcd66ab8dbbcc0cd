// svcctl: one command to the service control manager.
//
//   svcctl help|list|snoop <pid>|systeminfo [<kind>]|reboot [<delay>]|setconfig <name>=<value>
//          [-scm.sap 127.0.0.1:<port>]
//
// Ends with exit code 0: after the answer, when the manager closes the connection,
// on Ctrl-C, or when the manager cannot be reached.
#include "cSvcCtlService.h"

#include "fwk/fwk.h"

#include <cstdio>

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    int code = 0;
    {
        cSvcCtlService service;
        service.Init("svcctl", 0);
        std::string reason;
        if (service.SetCommand(argc, argv, reason)) {
            service.Run();
            code = service.GetReturnCode();
        } else if (!reason.empty()) {
            std::printf("%s\n", reason.c_str());
        }
        service.DeInit();
    }
    fwk::fwkDeinit(false);
    return code;
}
