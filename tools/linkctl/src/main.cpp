// linkctl: one command to the network service.
//
//   linkctl -command <starteth|stopeth|restart|iptopen|iptclose|sniff> [-name ...]
//           [-linkward.sap 127.0.0.1:<port>]
//
// Prints what happens and ends with exit code 0 when the network service closes
// the connection, on Ctrl-C, or when the service cannot be reached.
#include "cLinkCtlService.h"

#include "fwk/fwk.h"
#include "linkio/linkio.h"

#include <cstdio>

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    linkIO::linkioInit();
    fwk::fwkParseArgs(argc, argv);
    int code = 0;
    {
        cLinkCtlService service;
        service.Init("linkctl", 0);
        std::string reason;
        if (service.CheckArgs(reason)) {
            service.Run();
            code = service.GetReturnCode();
        } else {
            std::printf("error: %s\n", reason.c_str());
        }
        service.DeInit();
    }
    linkIO::linkioDeinit();
    fwk::fwkDeinit(true);
    return code;
}
