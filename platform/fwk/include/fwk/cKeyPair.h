#pragma once

#include "fwk/cData.h"

#include <string>

struct evp_pkey_st;
struct evp_md_st;

namespace fwk {

// A public key for checking signatures, read from a PEM file ("PUBLIC KEY",
// SubjectPublicKeyInfo). OpenSSL holds the key.
class cKeyPair {
public:
    cKeyPair() = default;
    ~cKeyPair();
    cKeyPair(const cKeyPair&) = delete;
    cKeyPair& operator=(const cKeyPair&) = delete;

    // Replaces the key with the one in the file; false, keeping the key held before,
    // when the file is missing or holds no public key.
    bool PubFromPEMfile(const std::string& path);
    bool IsValid() const { return m_key != nullptr; }

    // True exactly when `signature` is a signature of `data` under this key with the
    // OpenSSL digest given (such as EVP_sha256()).
    bool VerifySign(const cData& data, const cData& signature, const evp_md_st* digest) const;

private:
    evp_pkey_st* m_key = nullptr;
};

} // namespace fwk
