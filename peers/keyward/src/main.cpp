// The access service stand-in: keeps the box's roles and users.
//
//   keyward [-keyward.sap 127.0.0.1:3522] [-keyward.db <file>]
//           [-keyward.hash-iterations <n>] [-sysk.root <folder>] [-scm.sap <address:port>]
//
// Roles and users lie in "keyward.db" (default: the configuration folder's
// "access.sqldb"), passwords only as PBKDF2 hashes of "keyward.hash-iterations" rounds
// (default 100000).
#include "cAccessStore.h"
#include "cKeywardService.h"

#include "fwk/cPropertyList.h"
#include "fwk/fwk.h"
#include "fwk/cPasswordHash.h"
#include "syskit/sysk.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    sysk::syskInit();
    int result = 1;
    {
        const fwk::cPropertyList& properties = fwk::fwkProperties();
        // The default folder is only made when no file is given.
        const std::string path = properties.HasKey("keyward.db")
                                     ? properties.GetStringForKey("keyward.db", "")
                                     : sysk::GetSystemDir(2) + "/access.sqldb";
        keyward::cAccessStore store;
        std::string error;
        if (!store.Open(path, error)) {
            std::fprintf(stderr, "keyward: %s\n", error.c_str());
        } else {
            keyward::cKeywardService service(
                store, fwk::cPasswordHash::IterationsFromProperty("keyward.hash-iterations"));
            if (service.Init("keyward", 3522)) {
                result = service.Run();
            } else {
                std::fprintf(stderr, "keyward: cannot open the access point\n");
            }
            service.DeInit();
        }
    }
    sysk::syskDeinit();
    fwk::fwkDeinit(true);
    return result;
}
