/*
 * Makes, stores and checks salted PBKDF2-SHA256 password hashes. Make draws a new salt and derives
 * the hash, ToBytes packs the result for storage, and FromBytes restores it for Verify. Each
 * record carries its own iteration count, so a changed setting leaves existing hashes verifiable.
 */
#include "fwk/cPasswordHash.h"

#include "fwk/cPropertyList.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace fwk {

namespace {

// Returns empty data when the derivation fails, which Make and SameBytes both treat as failure.
cData Derive(const std::string& password, const cData& salt, int iterations) {
    unsigned char hash[cPasswordHash::kHashSize];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.Data(),
                          static_cast<int>(salt.Size()), iterations, EVP_sha256(),
                          cPasswordHash::kHashSize, hash) != 1) {
        return cData();
    }
    return cData(hash, cPasswordHash::kHashSize);
}

const std::string kBytesTag = "pbkdf2-sha256:";

} // namespace

// A count out of range gives the default instead of the nearest bound, as does a missing or
// unreadable property.
int cPasswordHash::IterationsFromProperty(const std::string& key) {
    const int iterations = fwk::fwkProperties().GetArgInt32ForKey(key, kDefaultIterations);
    return iterations >= kMinIterations && iterations <= kMaxIterations ? iterations
                                                                        : kDefaultIterations;
}

// The iteration count is used as given; FromBytes later refuses a record whose count is out of
// range. On failure, made is untouched.
bool cPasswordHash::Make(const std::string& password, int iterations, cPasswordHash& made) {
    unsigned char salt[kSaltSize];
    if (RAND_bytes(salt, kSaltSize) != 1) {
        return false;
    }
    cPasswordHash fresh;
    fresh.iterations = iterations;
    fresh.salt = cData(salt, kSaltSize);
    fresh.hash = Derive(password, fresh.salt, iterations);
    if (fresh.hash.Empty()) {
        return false;
    }
    made = fresh;
    return true;
}

bool cPasswordHash::Verify(const cPasswordHash* known, const std::string& password,
                           int iterations) {
    static const cData kNoSalt(std::string(kSaltSize, '\0'));
    if (known == nullptr) {
        // The result is dropped: this spends a derivation on an absent record too, so the answer
        // does not come back at once. The iterations argument matters only here.
        Derive(password, kNoSalt, iterations);
        return false;
    }
    return SameBytes(Derive(password, known->salt, known->iterations), known->hash);
}

bool cPasswordHash::IsWellFormed() const {
    return iterations >= kMinIterations && iterations <= kMaxIterations &&
           salt.Size() == kSaltSize && hash.Size() == kHashSize;
}

cData cPasswordHash::ToBytes() const {
    std::string bytes = kBytesTag;
    // The count goes out as four bytes, highest first: 100000 becomes 00 01 86 A0.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((static_cast<unsigned>(iterations) >> shift) & 0xFFu));
    }
    return cData(bytes + salt.ToByteString() + hash.ToByteString());
}

bool cPasswordHash::FromBytes(const cData& bytes, cPasswordHash& read) {
    const std::string text = bytes.ToByteString();
    if (text.size() != kBytesTag.size() + 4 + kSaltSize + kHashSize ||
        text.compare(0, kBytesTag.size(), kBytesTag) != 0) {
        return false;
    }
    std::size_t at = kBytesTag.size();
    unsigned work = 0;
    for (int i = 0; i < 4; ++i) {
        work = (work << 8) | static_cast<unsigned char>(text[at++]);
    }
    cPasswordHash candidate;
    // Compared while unsigned, because a large value could turn negative as an int. An excessive
    // count becomes 0 and is left to the lower bound in IsWellFormed.
    candidate.iterations = work <= static_cast<unsigned>(kMaxIterations) ? static_cast<int>(work) : 0;
    candidate.salt = cData(text.substr(at, kSaltSize));
    candidate.hash = cData(text.substr(at + kSaltSize));
    if (!candidate.IsWellFormed()) {
        return false;
    }
    read = candidate;
    return true;
}

// Two empty values do not match, so a failed derivation cannot verify. CRYPTO_memcmp takes a time
// that does not depend on where the bytes differ.
bool SameBytes(const cData& a, const cData& b) {
    return a.Size() == b.Size() && !a.Empty() && CRYPTO_memcmp(a.Data(), b.Data(), a.Size()) == 0;
}

} // namespace fwk
