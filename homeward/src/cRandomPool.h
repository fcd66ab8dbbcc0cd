#pragma once

#include "fwk/cData.h"

#include <cstddef>

namespace cryptClient {
class ICryptClient;
}

// The crypto service's random bytes for the TLS handshakes, asked for several
// handshakes at once: a peer that connects for each request then seldom waits for a
// request of its own to the service. No byte is handed out twice.
class cRandomPool {
public:
    // What one request to the crypto service asks for: the randoms of 16 handshakes.
    static constexpr unsigned short kFetchBytes = 512;

    // `count` bytes that nobody had before; false when the crypto service gave none.
    bool Take(cryptClient::ICryptClient* crypt, unsigned short count, fwk::cData& out);

private:
    fwk::cData m_bytes;
    std::size_t m_next = 0;
};
