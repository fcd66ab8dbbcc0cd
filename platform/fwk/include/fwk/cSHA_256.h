/*
 * Offers SHA-256 through the cHash interface, for input held as bytes or text.
 */
#pragma once

#include "fwk/cHash.h"

namespace fwk {

// SHA-256 (FIPS 180-4).
class cSHA_256 : public cHash {
public:
    bool GetHash(const cData& in, cData& out) const override;
    bool GetHash(const std::string& in, cData& out) const override;
    // In bytes: 256 bits / 8 = 32.
    std::size_t Size() const override { return 32; }
};

} // namespace fwk
