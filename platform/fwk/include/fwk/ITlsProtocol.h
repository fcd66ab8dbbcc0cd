#pragma once

#include "fwk/cData.h"

#include <string>

namespace fwk {

// What the TLS layer of a socket asks of its owner during a handshake. The box's
// private key never enters the process that runs the handshake: the signature is
// made by SignHash, and the peer's chain is judged by ReleaseSecurityContext.
class ITlsProtocol {
public:
    // `count` random bytes into `buffer` (the hello random of a handshake); false
    // fails the handshake.
    virtual bool GetRandomNumber(cData& buffer, unsigned short count) = 0;
    // Signs the hash with the key named `keyName` (the TLS label); the signature of
    // an EC key is the DER form of (r, s). False fails the handshake.
    virtual bool SignHash(const std::string& keyName, const cData& hash, cData& signature) = 0;
    // The peer's certificate chain (DER, the peer's own certificate first); true
    // accepts the peer, false fails the handshake.
    virtual bool ReleaseSecurityContext(const cData* certs, unsigned int count) = 0;
    // A handshake failed on the peer's authentication (no certificate, a refused
    // chain, a bad signature).
    virtual void OnTlsAuthenticationError(const std::string& text) = 0;

protected:
    ~ITlsProtocol() = default;
};

} // namespace fwk
