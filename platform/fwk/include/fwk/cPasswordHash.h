#pragma once

#include "fwk/cData.h"

#include <cstddef>
#include <string>

namespace fwk {

// A password kept as a salted slow hash (PBKDF2-HMAC-SHA256) with the work factor it
// was made with, never as the password itself: what every store of users on the box
// keeps in place of a password.
struct cPasswordHash {
    static constexpr std::size_t kSaltSize = 16;
    static constexpr std::size_t kHashSize = 32;
    // Work per password check: slow enough to make guessing a stolen file expensive.
    static constexpr int kDefaultIterations = 100000;
    static constexpr int kMinIterations = 1000;
    // A stored hash may not make a single check take minutes.
    static constexpr int kMaxIterations = 10000000;

    int iterations = 0;
    cData salt;
    cData hash;

    // The work factor of new hashes from the property `key` (default 100000; a value
    // below 1000 gives the default).
    static int IterationsFromProperty(const std::string& key);
    // A hash of the password with a fresh random salt; false when none could be made.
    static bool Make(const std::string& password, int iterations, cPasswordHash& made);
    // True when the password is the one `known` was made from. A null `known` (an
    // unknown user) is false after the same work at `iterations`, so that a caller
    // cannot tell unknown names from wrong passwords by the time taken.
    static bool Verify(const cPasswordHash* known, const std::string& password, int iterations);
    // True when the fields are those of a hash this class makes.
    bool IsWellFormed() const;

    // The hash as one byte string, for a store that keeps it in one field:
    // "pbkdf2-sha256:", the work factor (4 bytes, most significant first), salt, hash.
    cData ToBytes() const;
    // Reads ToBytes' form; false, `read` unchanged, for anything else.
    static bool FromBytes(const cData& bytes, cPasswordHash& read);
};

// True for two equal, non-empty byte strings, compared in constant time.
bool SameBytes(const cData& a, const cData& b);

} // namespace fwk
