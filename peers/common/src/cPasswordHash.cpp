/*
 * Makes and checks salted password hashes with PBKDF2-HMAC-SHA256. Each record keeps its own
 * iteration count and salt, so Verify can repeat the derivation after the configured count has
 * changed. A failed derivation is an empty cData, which Make reports and SameBytes never accepts.
 */
#include "peers/cPasswordHash.h"

#include "fwk/cPropertyList.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace peers {

namespace {

fwk::cData Derive(const std::string& password, const fwk::cData& salt, int iterations) {
    unsigned char hash[cPasswordHash::kHashSize];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.Data(),
                          static_cast<int>(salt.Size()), iterations, EVP_sha256(),
                          cPasswordHash::kHashSize, hash) != 1) {
        return fwk::cData();
    }
    return fwk::cData(hash, cPasswordHash::kHashSize);
}

} // namespace

int cPasswordHash::IterationsFromProperty(const std::string& key) {
    const int iterations = fwk::fwkProperties().GetArgInt32ForKey(key, kDefaultIterations);
    // A value out of range gives the default; it is not moved to the nearer limit.
    return iterations >= kMinIterations && iterations <= kMaxIterations ? iterations
                                                                        : kDefaultIterations;
}

bool cPasswordHash::Make(const std::string& password, int iterations, cPasswordHash& made) {
    unsigned char salt[kSaltSize];
    if (RAND_bytes(salt, kSaltSize) != 1) {
        return false;
    }
    // Built aside, so that `made` is unchanged when a step fails.
    cPasswordHash fresh;
    fresh.iterations = iterations;
    fresh.salt = fwk::cData(salt, kSaltSize);
    fresh.hash = Derive(password, fresh.salt, iterations);
    if (fresh.hash.Empty()) {
        return false;
    }
    made = fresh;
    return true;
}

bool cPasswordHash::Verify(const cPasswordHash* known, const std::string& password,
                           int iterations) {
    static const fwk::cData kNoSalt(std::string(kSaltSize, '\0'));
    // An unknown user costs a derivation too, so the time taken does not tell that there is no
    // record. Only this case uses the iterations argument.
    if (known == nullptr) {
        Derive(password, kNoSalt, iterations);
        return false;
    }
    return SameBytes(Derive(password, known->salt, known->iterations), known->hash);
}

bool cPasswordHash::IsWellFormed() const {
    return iterations >= kMinIterations && iterations <= kMaxIterations &&
           salt.Size() == kSaltSize && hash.Size() == kHashSize;
}

bool SameBytes(const fwk::cData& a, const fwk::cData& b) {
    // Sizes are compared first, as CRYPTO_memcmp reads the same length from both; its time does
    // not depend on where the bytes differ.
    return a.Size() == b.Size() && !a.Empty() && CRYPTO_memcmp(a.Data(), b.Data(), a.Size()) == 0;
}

} // namespace peers
