/*
 * Generates a P-256 key, wraps its public half in a certificate signed by the same key, and
 * returns all three as PEM texts written through an in-memory BIO. A failure to create the objects
 * or write a PEM throws.
 */
#include "fwktest/KeyPems.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace fwktest {

namespace {
// `write` must return 1 on success, as OpenSSL's PEM writers do. The text belongs to the BIO, so
// it is copied before the BIO is freed.
template <typename Write> std::string Pem(Write write) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr || write(bio) != 1) {
        BIO_free(bio);
        throw std::runtime_error("cannot write PEM");
    }
    char* text = nullptr;
    const long length = BIO_get_mem_data(bio, &text);
    std::string pem(text, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}
} // namespace

KeyPems MakeKeyPems() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (key == nullptr || certificate == nullptr) {
        throw std::runtime_error("cannot make a key");
    }
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from now for 3600 seconds, one hour.
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-issued.
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(certificate, key, EVP_sha256());

    KeyPems pems;
    pems.privateKey = Pem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    pems.publicKey = Pem([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key); });
    pems.certificate = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); });
    X509_free(certificate);
    EVP_PKEY_free(key);
    return pems;
}

} // namespace fwktest
