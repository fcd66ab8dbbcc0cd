/*
 * Computes the SHA-256 digest of a buffer or a string with one OpenSSL call. Both overloads share
 * a helper that assigns out only on success and otherwise returns false.
 */
#include "fwk/cSHA_256.h"

#include <openssl/evp.h>

namespace fwk {

namespace {
bool Sha256(const void* data, std::size_t size, cData& out) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) {
        return false;
    }
    out.Assign(digest, length);
    return true;
}
} // namespace

bool cSHA_256::GetHash(const cData& in, cData& out) const {
    return Sha256(in.Data(), in.Size(), out);
}

bool cSHA_256::GetHash(const std::string& in, cData& out) const {
    return Sha256(in.data(), in.size(), out);
}

} // namespace fwk
