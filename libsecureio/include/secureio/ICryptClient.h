#pragma once

#include <string>

namespace fwk {
class cData;
} // namespace fwk

namespace secureIO {
class ccSecurityContext;
class ccUser;
} // namespace secureIO

namespace cryptClient {

// The crypto service's synchronous operations that a TLS handshake and its peer's
// identification need. cCryptClient carries them over the bus; a caller that holds
// this interface can be given a mock instead.
class ICryptClient {
public:
    // "CRYPT::CREATE-SIGNED-SECURITY-CONTEXT", 3000 ms; see cCryptClient.
    virtual bool CreateSignedSecurityContextSync(const std::string& userName,
                                                 const std::string& password,
                                                 const std::string& role,
                                                 secureIO::ccSecurityContext** context,
                                                 std::string& error) = 0;
    // "CRYPT::RANDOM-NUMBER-REQ", 8000 ms.
    virtual bool GetRandomNumberSync(fwk::cData& out, unsigned short count) = 0;
    // "CRYPT::SIGN-HASH-REQ", 8000 ms.
    virtual bool SignHashSync(const std::string& opmode, const fwk::cData& hash,
                              fwk::cData& signature) = 0;
    // "CRYPT::CERTIFICATE-VERIFY-REQ", 10000 ms.
    virtual bool CertificateVerifySync(const std::string& role, const fwk::cData* certs,
                                       unsigned int count, std::string& error) = 0;
    // "CRYPT::USER-AUTHORIZE-REQ", 10000 ms; the user with the caller's reference.
    virtual secureIO::ccUser* AuthorizedUserSync(const std::string& opmode, const std::string& name,
                                                 const fwk::cData& identification,
                                                 std::string& error) = 0;

protected:
    ~ICryptClient() = default;
};

} // namespace cryptClient
