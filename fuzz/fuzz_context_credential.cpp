// The credential a security context carries in place of a password: any text either
// reads as nothing, or as a certificate credential with bytes, or as a signed
// credential whose fields written again read back the same, so no two texts a
// receiver takes for one credential differ in what was signed.
#include "secureio/cContextCredential.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fwk::cData der;
    if (secureIO::cContextCredential::ReadCertificate(input, der) && der.Empty()) {
        std::abort();
    }
    secureIO::cContextCredential::Signed fields;
    if (!secureIO::cContextCredential::ReadSigned(input, fields)) {
        return 0;
    }
    secureIO::cContextCredential::Signed again;
    if (!secureIO::cContextCredential::ReadSigned(secureIO::cContextCredential::FromSigned(fields),
                                                  again) ||
        again.expiresMs != fields.expiresMs || again.nonce != fields.nonce ||
        again.role != fields.role || again.certDigest != fields.certDigest ||
        again.signature != fields.signature ||
        secureIO::cContextCredential::SignedBytes("anna", again).ToByteString() !=
            secureIO::cContextCredential::SignedBytes("anna", fields).ToByteString()) {
        std::abort();
    }
    return 0;
}
