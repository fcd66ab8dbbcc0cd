// The relay command tool, by hand or from the switch tables' crontab rows:
//
//   switchctl -command switch -name <relay or group> -state <on|off|disc> -priority <n>
//             [-delay <time>] [-duration <time|inf>] [-power <percent>] [-id <profile id>]
//             [-switchyard.sap 127.0.0.1:3521]
#include "cSwitchCtlService.h"

#include "fwk/fwk.h"

#include <cstdio>

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    fwk::fwkParseArgs(argc, argv);
    int exitCode = 0;
    {
        cSwitchCtlService service;
        service.Init("switchctl", 0);
        std::string reason;
        if (service.CheckArgs(reason)) {
            service.Run();
            exitCode = service.GetReturnCode();
        } else {
            std::printf("error: %s\n", reason.c_str());
        }
        std::fflush(stdout);
        service.DeInit();
    }
    fwk::fwkDeinit(true);
    return exitCode;
}
