// The event service stand-in.
//
//   eventd [-event.sap 127.0.0.1:3502] [-crypt.sap 127.0.0.1:3504] [-sysk.root <folder>]
//          [-scm.sap <address:port>]
//
// Events are taken only with the security context of a user of the crypto service
// ("crypt.sap"); "sysk.root" gives the device id.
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
