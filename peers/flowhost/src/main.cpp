// The processor host stand-in: runs the resource processor for the box.
//
//   flowhost [-kmbprocessor.sap 127.0.0.1:<port>] [-flowhost.rights <file>]
//            [-flowhost.key-file <file>] [-flowhost.defaults-file <file>]
//            [-flowhost.factory-default true] [-crypt.sap ...] [-switchyard.sap ...]
//            [-sysk.root <folder>] [-scm.sap ...]
#include "cFlowhostService.h"

#include "fwk/cFile.h"
#include "fwk/fwk.h"
#include "kmb/kmb.h"
#include "secureio/secureio.h"
#include "syskit/sysk.h"

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    sysk::syskInit();
    kmb::kmbInit();
    secureIO::secureioInit();
    // What a kill in the middle of writing the database key left behind.
    fwk::cFile::RemoveTemporaries(sysk::GetSystemDir(3));
    int result = 1;
    {
        flowhost::cFlowhostService service;
        if (service.Init("kmbprocessor", 3501)) {
            result = service.Run();
        }
        service.DeInit();
    }
    secureIO::secureioDeinit();
    kmb::kmbDeinit();
    sysk::syskDeinit();
    fwk::fwkDeinit(true);
    return result;
}
