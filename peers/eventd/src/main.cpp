// The event service stand-in.
//
//   eventd [-event.sap 127.0.0.1:<port>] [-eventd.users <file>] [-sysk.root <folder>]
//          [-scm.sap ...]
#include "cEventdService.h"

#include "fwk/fwk.h"
#include "noticeio/noticeio.h"
#include "secureio/secureio.h"

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    secureIO::secureioInit();
    noticeIO::noticeioInit();
    int result = 1;
    {
        eventd::cEventdService service;
        if (service.Init("event", 3502)) {
            result = service.Run();
        }
        service.DeInit();
    }
    noticeIO::noticeioDeinit();
    secureIO::secureioDeinit();
    fwk::fwkDeinit(true);
    return result;
}
