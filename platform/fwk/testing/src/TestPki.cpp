/*
 * Makes short-lived certificates with the openssl command line tool and uses such files through
 * libcrypto. A CA must be made before a leaf that names it, because the leaf is signed with the
 * CA's files. Both steps share m_ok: once one fails, later calls run nothing and return false.
 * TestKeys loads a private key and a CA certificate, then signs with the one and checks
 * certificates against the other.
 */
#include "fwktest/TestPki.h"

#include "fwktest/Process.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <vector>

namespace fwktest {

namespace {
bool Openssl(const std::vector<std::string>& arguments) {
    return ChildProcess("/usr/bin/openssl", arguments).Wait(20000) == 0;
}
} // namespace

bool TestPki::MakeCa(const std::string& name) {
    m_ok = m_ok && Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt",
                            "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", F(name + ".key"),
                            "-out", F(name + ".pem"), "-subj", "/CN=" + name, "-days", "2"});
    return m_ok;
}

bool TestPki::MakeLeaf(const std::string& name, const std::string& ca) {
    m_ok = m_ok &&
           Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", F(name + ".key"), "-out", F(name + ".csr"), "-subj", "/CN=" + name});
    // The CA signs the request written by the step above. The serial is fixed, so two leaves of
    // one CA differ in name and key but not in serial.
    m_ok = m_ok &&
           Openssl({"x509", "-req", "-in", F(name + ".csr"), "-CA", F(ca + ".pem"), "-CAkey",
                    F(ca + ".key"), "-set_serial", "7", "-days", "2", "-out", F(name + ".pem")});
    return m_ok;
}

TestKeys::TestKeys(const std::string& keyFile, const std::string& caFile) {
    if (FILE* file = std::fopen(keyFile.c_str(), "r")) {
        m_key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
        std::fclose(file);
    }
    if (FILE* file = std::fopen(caFile.c_str(), "r")) {
        m_ca = PEM_read_X509(file, nullptr, nullptr, nullptr);
        std::fclose(file);
    }
}

TestKeys::~TestKeys() {
    EVP_PKEY_free(m_key);
    X509_free(m_ca);
}

bool TestKeys::Sign(const fwk::cData& hash, fwk::cData& signature) const {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(m_key, nullptr);
    std::size_t length = 0;
    // Without a buffer, EVP_PKEY_sign only reports the largest size a signature can have. The
    // second call writes it and sets length to the real size, which can be smaller for an EC key,
    // so Assign uses length and not bytes.size().
    bool ok = context != nullptr && EVP_PKEY_sign_init(context) == 1 &&
              EVP_PKEY_sign(context, nullptr, &length, hash.Data(), hash.Size()) == 1;
    std::vector<unsigned char> bytes(length);
    ok = ok && EVP_PKEY_sign(context, bytes.data(), &length, hash.Data(), hash.Size()) == 1;
    EVP_PKEY_CTX_free(context);
    if (ok) {
        signature.Assign(bytes.data(), length);
    }
    return ok;
}

bool TestKeys::Verify(const fwk::cData* certs, unsigned int count) const {
    if (count == 0) {
        return false;
    }
    const unsigned char* bytes = certs[0].Data();
    X509* leaf = d2i_X509(nullptr, &bytes, static_cast<long>(certs[0].Size()));
    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference, so freeing it below leaves m_ca usable for the next call.
    X509_STORE_add_cert(store, m_ca);
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    const bool ok = leaf != nullptr && X509_STORE_CTX_init(context, store, leaf, nullptr) == 1 &&
                    X509_verify_cert(context) == 1;
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    X509_free(leaf);
    return ok;
}

} // namespace fwktest
