/*
 * Loads a PEM private key through GnuTLS and signs data with it. The object owns a single key
 * handle, which a successful load replaces and the destructor frees; signing fails until a key is
 * loaded.
 */
#include "fwk/cX509PrivKey.h"

#include "fwk/Cleanse.h"
#include "fwk/cFile.h"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <climits>

namespace fwk {

cX509PrivKey::~cX509PrivKey() {
    if (m_key != nullptr) {
        gnutls_privkey_deinit(m_key);
    }
}

bool cX509PrivKey::FromPEMfile(const std::string& path) {
    cData pem;
    // GnuTLS takes the length as an unsigned int, so a larger file is refused rather than cut.
    if (!cFile::ReadAll(path, pem) || pem.Empty() || pem.Size() > UINT_MAX) {
        Cleanse(pem);
        return false;
    }
    gnutls_privkey_t key = nullptr;
    gnutls_datum_t datum{const_cast<unsigned char*>(pem.Data()),
                         static_cast<unsigned int>(pem.Size())};
    const bool imported = gnutls_privkey_init(&key) == GNUTLS_E_SUCCESS &&
                          gnutls_privkey_import_x509_raw(key, &datum, GNUTLS_X509_FMT_PEM, nullptr,
                                                         0) == GNUTLS_E_SUCCESS;
    // Wiped before the result is looked at, so the key text is cleared on both paths.
    Cleanse(pem);
    if (!imported) {
        // Set when the handle was created but the import failed.
        if (key != nullptr) {
            gnutls_privkey_deinit(key);
        }
        return false;
    }
    // The old key is given up only now: a failed load leaves it in use.
    if (m_key != nullptr) {
        gnutls_privkey_deinit(m_key);
    }
    m_key = key;
    return true;
}

bool cX509PrivKey::SignData(const cData& data, cData& signature, int digest) const {
    if (m_key == nullptr || data.Size() > UINT_MAX) {
        return false;
    }
    // GnuTLS wants a non-null pointer even for no bytes; it does not write through it.
    static unsigned char none = 0;
    gnutls_datum_t in{data.Empty() ? &none : const_cast<unsigned char*>(data.Data()),
                      static_cast<unsigned int>(data.Size())};
    gnutls_datum_t out{nullptr, 0};
    if (gnutls_privkey_sign_data(m_key, static_cast<gnutls_digest_algorithm_t>(digest), 0, &in,
                                 &out) != GNUTLS_E_SUCCESS) {
        return false;
    }
    signature.Assign(out.data, out.size);
    // GnuTLS allocated this buffer, so its own function has to free it.
    gnutls_free(out.data);
    return true;
}

} // namespace fwk
