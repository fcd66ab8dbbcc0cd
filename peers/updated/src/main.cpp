// The update service stand-in.
//
//   updated [-update.sap 127.0.0.1:<port>] [-scm.sap ...]
#include "cUpdatedService.h"

#include "fwk/fwk.h"
#include "upgradeio/upgradeio.h"

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    upgradeIO::upgradeioInit();
    // Stays 1 when Init fails, so the process then exits with a failure code; DeInit and both
    // library shutdowns run either way.
    int result = 1;
    {
        // The inner block destroys the service before the libraries it uses are shut down.
        updated::cUpdatedService service;
        if (service.Init("update", 3505)) {
            result = service.Run();
        }
        service.DeInit();
    }
    upgradeIO::upgradeioDeinit();
    fwk::fwkDeinit(true);
    return result;
}
