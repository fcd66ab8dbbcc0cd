/*
 * Converts the first PEM certificate in a text to DER through OpenSSL and keeps only those bytes,
 * which ToDER copies out. A failed FromPEM leaves the bytes of an earlier success in place.
 */
#include "fwk/cCertificate2.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>

namespace fwk {

bool cCertificate2::FromPEM(const std::string& pem) {
    if (pem.empty() || pem.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate =
        bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (certificate == nullptr) {
        return false;
    }
    // Starting from null makes i2d_X509 allocate the buffer itself, so OPENSSL_free must release
    // it once the bytes are copied.
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    X509_free(certificate);
    if (length <= 0) {
        return false;
    }
    m_der.Assign(der, static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return true;
}

bool cCertificate2::ToDER(cData& der) const {
    if (m_der.Empty()) {
        return false;
    }
    der = m_der;
    return true;
}

} // namespace fwk
