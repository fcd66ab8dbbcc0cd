#pragma once

#include "fwk/cData.h"

#include <string>

namespace secureIO {

// What the password of a security context holds when it is no password, so that no
// service ever takes one for a password:
// - "certificate:" and the Base64 of a certificate (DER): a HAN peer that proved it
//   holds that certificate's key in its TLS handshake. Only the crypto service reads
//   it, to put a signed context to the peer's user.
// - "signed:" expiry ":" nonce ":" role ":" certificate ":" signature: a context the
//   crypto service signed for the context's user and that role until the expiry
//   (milliseconds since the epoch); the nonce sets two contexts signed alike apart.
//   "certificate" is the SHA-256 digest (hexadecimal) of the certificate the context
//   was signed for, empty for one signed for a password: once the user's certificate
//   is another, the context is refused. Only the crypto service can check the
//   signature; a receiver asks it once per context.
class cContextCredential {
public:
    struct Signed {
        long long expiresMs = 0;
        std::string nonce; // hexadecimal
        std::string role;
        std::string certDigest; // hexadecimal; empty: not signed for a certificate
        fwk::cData signature;
    };

    static std::string FromCertificate(const fwk::cData& der);
    // True for a certificate credential with at least one byte of certificate.
    static bool ReadCertificate(const std::string& credential, fwk::cData& der);

    // The digest a signed credential binds a certificate (DER) by; empty for no bytes.
    static std::string CertificateDigest(const fwk::cData& der);
    static std::string FromSigned(const Signed& fields);
    // True for a signed credential whose parts read; whether the signature fits is
    // the crypto service's to say.
    static bool ReadSigned(const std::string& credential, Signed& fields);
    // The bytes the crypto service signs for a user's signed credential.
    static fwk::cData SignedBytes(const std::string& userName, const Signed& fields);
};

} // namespace secureIO
