#pragma once

#include "fwk/cData.h"

#include <cstddef>
#include <string>

namespace fwk {

// A message digest.
class cHash {
public:
    virtual ~cHash() = default;

    // `out` becomes the digest of the input's bytes; false when the digest could not
    // be computed, `out` then unchanged.
    virtual bool GetHash(const cData& in, cData& out) const = 0;
    virtual bool GetHash(const std::string& in, cData& out) const = 0;
    // The digest's length in bytes.
    virtual std::size_t Size() const = 0;
};

} // namespace fwk
