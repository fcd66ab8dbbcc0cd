// The HAN manager: serves the resource protocol to the peers of the home-area
// network over TLS.
//
//   homeward [-homeward.sap 127.0.0.1:<port>] [-kmbprocessor.sap ...] [-crypt.sap ...]
//            [-log.sap ...] [-linkward.sap ...] [-scm.sap ...] [-sysk.root <folder>]
//            [-board.dir <folder>] [-kmb.xsd-file <file>] [-gnutls.logLevel <n>]
#include "cHomewardService.h"

#include "board/board.h"
#include "fwk/fwk.h"
#include "homeio/homeio.h"
#include "journalio/journalio.h"
#include "kmb/kmb.h"
#include "linkio/linkio.h"
#include "secureio/secureio.h"
#include "syskit/sysk.h"

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    sysk::syskInit();
    kmb::kmbInit();
    secureIO::secureioInit();
    linkIO::linkioInit();
    homeIO::homeioInit();
    journalIO::journalioInit();
    // What a kill in the middle of a write to the board left behind.
    board::RemoveTemporaries();
    int result = 1;
    {
        cHomewardService service;
        if (service.Init("homeward", 3508)) {
            result = service.Run();
        }
        service.DeInit();
    }
    journalIO::journalioDeinit();
    homeIO::homeioDeinit();
    linkIO::linkioDeinit();
    secureIO::secureioDeinit();
    kmb::kmbDeinit();
    sysk::syskDeinit();
    fwk::fwkDeinit(true);
    return result;
}
