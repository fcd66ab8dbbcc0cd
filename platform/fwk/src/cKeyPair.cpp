/*
 * Loads a public key from a PEM file and checks signatures with it through OpenSSL. The object
 * owns one key, which PubFromPEMfile replaces and VerifySign needs, so verification fails until a
 * load has succeeded.
 */
#include "fwk/cKeyPair.h"

#include "fwk/cFile.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <memory>

namespace fwk {

namespace {
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
} // namespace

cKeyPair::~cKeyPair() {
    EVP_PKEY_free(m_key);
}

bool cKeyPair::PubFromPEMfile(const std::string& path) {
    cData pem;
    if (!cFile::ReadAll(path, pem) || pem.Empty() ||
        pem.Size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    // The BIO reads the bytes of pem in place, so pem must outlive it. Its length is an int, hence
    // the size limit above.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.Data(), static_cast<int>(pem.Size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (key == nullptr) {
        return false;
    }
    // The old key goes only once the new one has parsed; a failed load keeps it.
    EVP_PKEY_free(m_key);
    m_key = key;
    return true;
}

bool cKeyPair::VerifySign(const cData& data, const cData& signature,
                          const evp_md_st* digest) const {
    if (m_key == nullptr || digest == nullptr || signature.Empty()) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    // OpenSSL can report errors as negative values, so only 1 counts as success.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, m_key) == 1 &&
           EVP_DigestVerify(context.get(), signature.Data(), signature.Size(), data.Data(),
                            data.Size()) == 1;
}

} // namespace fwk
