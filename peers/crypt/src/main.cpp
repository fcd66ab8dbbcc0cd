// The crypto service stand-in: serves the box's crypto clients on 127.0.0.1:3504
// (property "crypt.sap" overrides) under the service control manager.
//
//   cryptd [-sysk.root <folder>] [-scm.sap <address:port>] [-crypt.sap <address:port>]
//          [-crypt.<file> <path> ...]
//
// Its files, each from a property whose default lies in the key directory
// (<sysk.root>/keys):
//   crypt.ca-cert, crypt.ca-key  crypt-ca.cert.pem, crypt-ca.key.pem: the CA it issues
//                                certificates with and checks peer chains against
//   crypt.cert, crypt.key        crypt.cert.pem, crypt.key.pem: its own P-256 key,
//                                standing in for the security module's; it signs the
//                                HAN TLS handshakes, so crypt.cert.pem is the
//                                certificate the HAN TLS servers present
//   crypt.smgw-cert              smgw.cert.pem: checks the gateway's wake-up signatures
//   crypt.update-cert            update.cert.pem: checks update signatures; the update
//                                files themselves must lie in crypt.update-dir
//                                (<sysk.root>/data/update)
//   crypt.users                  crypt-users: the box's one user store, passwords as
//                                salted hashes only (PBKDF2, "crypt.hash-iterations"
//                                rounds, default 100000); the user command cryptuser
//                                adds and changes users, and the file is read again
//                                whenever it has changed
//   crypt.sm-dir                 sm/: the security module's files
// On the first start, when a key and its certificate are both missing, it makes them:
// a self-signed CA and its own key with a certificate from that CA for the device id.
// Keys are written readable by their owner only; existing files are never replaced.
#include "cCryptService.h"
#include "cKeyVault.h"
#include "cSecurityModule.h"
#include "cUserStore.h"

#include "fwk/cFile.h"
#include "fwk/fwk.h"
#include "secureio/secureio.h"
#include "syskit/sysk.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    sysk::syskInit();
    secureIO::secureioInit();

    int result = 1;
    std::string error;
    cryptd::cKeyVault vault;
    cryptd::cUserStore users(cryptd::cUserStore::PathFromProperties(),
                             cryptd::cUserStore::IterationsFromProperties());
    cryptd::cSecurityModule module(cryptd::cSecurityModule::FolderFromProperties());
    // What a kill in the middle of writing a key, the user store or a module file left.
    fwk::cFile::RemoveTemporaries(sysk::GetSystemDir(3));
    fwk::cFile::RemoveTemporaries(cryptd::cSecurityModule::FolderFromProperties());
    if (!vault.Open(cryptd::cKeyVault::PathsFromProperties(), error) || !users.Load(error)) {
        std::fprintf(stderr, "cryptd: %s\n", error.c_str());
    } else {
        cryptd::cCryptService service(vault, users, module);
        if (!service.Init("crypt", 3504)) {
            std::fprintf(stderr, "cryptd: cannot open the access point\n");
        } else {
            result = service.Run();
        }
        service.DeInit();
    }

    secureIO::secureioDeinit();
    sysk::syskDeinit();
    fwk::fwkDeinit(true);
    return result;
}
