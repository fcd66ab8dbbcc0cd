// The relay manager.
//
//   switchyard [-switchyard.sap 127.0.0.1:3521] [-scm.sap <address:port>]
//              [-log.sap <address:port>] [-sysk.root <folder>] [-board.dir <folder>]
//              [-OutputOffDelayMs 300]
//
// The relays' status files lie in system directory 1 below "sysk.root"; the relays,
// LEDs and inputs are those of the board in "board.dir".
#include "switchyard.h"

#include "board/board.h"
#include "fwk/cFile.h"
#include "fwk/fwk.h"
#include "syskit/sysk.h"

#include <cstdio>

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    // What a kill in the middle of a save left behind.
    fwk::cFile::RemoveTemporaries(sysk::GetSystemDir(1));
    board::RemoveTemporaries();
    auto* service = new switchYard::cSwitchYardService;
    if (!service->Init("switchyard", 3521)) {
        std::fprintf(stderr, "switchyard: cannot open the access point\n");
        delete service;
        fwk::fwkDeinit(true);
        return 1;
    }
    service->Run();
    service->DeInit();
    delete service;
    fwk::fwkDeinit(true);
    return 0;
}
