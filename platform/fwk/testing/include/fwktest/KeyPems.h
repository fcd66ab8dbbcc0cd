#pragma once

#include <string>

namespace fwktest {

// A fresh EC key pair on P-256 and a self-signed certificate for it, as PEM texts:
// the private key in PKCS#8, the public key as SubjectPublicKeyInfo.
struct KeyPems {
    std::string privateKey;
    std::string publicKey;
    std::string certificate;
};

KeyPems MakeKeyPems();

} // namespace fwktest
