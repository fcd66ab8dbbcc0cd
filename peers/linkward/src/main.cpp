// The network service stand-in.
//
//   linkward [-linkward.sap 127.0.0.1:<port>] [-board.dir <folder>] [-scm.sap ...]
#include "cLinkwardService.h"

#include "board/board.h"
#include "fwk/fwk.h"
#include "linkio/linkio.h"

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    linkIO::linkioInit();
    // What a kill in the middle of a write to the board left behind.
    board::RemoveTemporaries();
    int result = 1;
    {
        linkward::cLinkwardService service;
        if (service.Init("linkward", 3507)) {
            result = service.Run();
        }
        service.DeInit();
    }
    linkIO::linkioDeinit();
    fwk::fwkDeinit(true);
    return result;
}
