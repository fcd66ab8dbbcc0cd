#pragma once

#include "fwk/cData.h"

#include <string>

struct gnutls_privkey_st;

namespace fwk {

// A private key (EC or RSA) for signing, read from a PEM file (PKCS#8 or the
// algorithm's own form, unencrypted). GnuTLS holds the key and wipes it when the
// object ends or takes another key.
class cX509PrivKey {
public:
    cX509PrivKey() = default;
    ~cX509PrivKey();
    cX509PrivKey(const cX509PrivKey&) = delete;
    cX509PrivKey& operator=(const cX509PrivKey&) = delete;

    // Replaces the key with the one in the file; false, keeping the key held before,
    // when the file is missing or holds no usable private key.
    bool FromPEMfile(const std::string& path);
    bool IsValid() const { return m_key != nullptr; }

    // Signs the data with the digest named by GnuTLS's identifier
    // (gnutls_digest_algorithm_t, such as GNUTLS_DIG_SHA256). An EC signature is the
    // DER form of (r, s). False without a key or when GnuTLS refuses.
    bool SignData(const cData& data, cData& signature, int digest) const;

private:
    gnutls_privkey_st* m_key = nullptr;
};

} // namespace fwk
