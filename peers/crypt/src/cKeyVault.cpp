/*
 * Holds a CA and the service's own key pair, and does the certificate, signature and CMS work with
 * them through OpenSSL. Open has to succeed first: it loads or makes the CA pair, then the
 * service's pair, into the cOpenSsl object that signing, decrypting, chain checks and issuing
 * share. The gateway's and the update certificates are not kept there but read from their files at
 * each use. The helpers in front turn bytes and files into owning pointers, issue certificates and
 * run SHA-256 verifications. Methods that can fail return false, and those that take an error
 * string leave the reason in it.
 */
#include "cKeyVault.h"

#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "syskit/sysk.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

namespace cryptd {

namespace {

// The free function is a template argument, so the pointers below carry no extra state. unique_ptr
// skips the deleter for null, so Free gets a real object here.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* object) const { Free(object); }
};
// BIO_free returns an int, which does not match Deleter's void signature, hence the wrapper.
void FreeBio(BIO* bio) {
    BIO_free(bio);
}
// Drops one reference on each certificate as well as the stack itself. A certificate pushed on
// such a stack must therefore bring a reference that nobody else will free.
void FreeCerts(STACK_OF(X509) * certs) {
    sk_X509_pop_free(certs, X509_free);
}
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, FreeBio>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using CertsPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCerts>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// The CA's certificates live ten years; the service's as long.
constexpr long kOwnValidDays = 3650;
// Peers' certificates kept parsed: more than the HAN peers a box has, each of a size
// that certificates have (larger ones are parsed at each check).
constexpr std::size_t kPeerCertsKept = 64;
// With 64 entries of at most 16 KiB each, the bytes used as map keys stay within 1 MiB.
constexpr std::size_t kPeerCertKeptBytes = 16 * 1024;
// What the checks accept from a peer: a hash as long as SHA-512's, an update
// signature of a few kilobytes.
constexpr std::size_t kMaxHash = 64;
constexpr std::size_t kMaxSignatureFile = 16 * 1024;

// A private key is never asked for interactively.
int NoPassword(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* /*data*/) {
    // Zero tells OpenSSL that no password characters were put into the buffer. Without a callback
    // its default one would prompt on the terminal and could hang a service.
    return 0;
}

// Takes the earliest error in the thread's queue, usually the root cause, and drops the rest so
// that a later failure does not report it. With an empty queue the text is `what` alone.
std::string OpenSslError(const std::string& what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return what;
    }
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return what + ": " + text;
}

// The BIO reads straight from the caller's buffer without copying it, so `bytes` must outlive the
// returned BIO. The length goes to OpenSSL as an int, hence the limit.
BioPtr ReadBio(const fwk::cData& bytes) {
    if (bytes.Size() > static_cast<std::size_t>(INT_MAX)) {
        return BioPtr();
    }
    // An empty buffer still needs a pointer.
    const void* data = bytes.Empty() ? static_cast<const void*>("") : bytes.Data();
    return BioPtr(BIO_new_mem_buf(data, static_cast<int>(bytes.Size())));
}

fwk::cData BioBytes(BIO* bio) {
    char* bytes = nullptr;
    // The pointer set here still belongs to the BIO and must not be freed.
    const long length = BIO_get_mem_data(bio, &bytes);
    return length > 0 ? fwk::cData(bytes, static_cast<std::size_t>(length)) : fwk::cData();
}

// Looks at the first bytes alone: PEM text with anything before its BEGIN line, even a blank,
// counts as DER and then fails to parse.
bool IsPem(const fwk::cData& bytes) {
    static const std::string kMark = "-----BEGIN";
    return bytes.Size() >= kMark.size() && std::equal(kMark.begin(), kMark.end(), bytes.Data());
}

// A certificate from PEM or DER bytes; null for anything else.
CertPtr ParseCert(const fwk::cData& bytes) {
    if (bytes.Empty()) {
        return CertPtr();
    }
    if (IsPem(bytes)) {
        BioPtr bio = ReadBio(bytes);
        return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, NoPassword, nullptr) : nullptr);
    }
    if (bytes.Size() > static_cast<std::size_t>(LONG_MAX)) {
        return CertPtr();
    }
    // d2i_X509 moves the pointer it is given past what it has read, so it gets a local copy.
    const unsigned char* der = bytes.Data();
    return CertPtr(d2i_X509(nullptr, &der, static_cast<long>(bytes.Size())));
}

CertPtr ReadCertFile(const std::string& path) {
    fwk::cData bytes;
    return fwk::cFile::ReadAll(path, bytes) ? ParseCert(bytes) : CertPtr();
}

KeyPtr ReadKeyFile(const std::string& path) {
    fwk::cData bytes;
    if (!fwk::cFile::ReadAll(path, bytes)) {
        return KeyPtr();
    }
    BioPtr bio = ReadBio(bytes);
    return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr) : nullptr);
}

// The PEM is built in memory first, so a failing `write` never touches the file. `write` follows
// OpenSSL's convention, where 1 is success.
bool WritePem(const std::string& path, int mode, const std::function<int(BIO*)>& write) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) {
        return false;
    }
    const fwk::cData pem = BioBytes(bio.get());
    return fwk::cFile::WriteAtomic(path, pem.Data(), pem.Size(), mode);
}

fwk::cData CertPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        return fwk::cData();
    }
    return BioBytes(bio.get());
}

bool AddExtension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added;
    // freeing null does nothing. The position -1 appends.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    const bool added = extension != nullptr && X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for `key` with `subject`, issued by `issuer` with `issuerKey` (self
// signed when `issuer` is null).
CertPtr IssueCert(EVP_PKEY* key, const X509_NAME* subject, X509* issuer, EVP_PKEY* issuerKey,
                  long days, bool isCa) {
    CertPtr cert(X509_new());
    unsigned char serial[16];
    if (!cert || RAND_bytes(serial, sizeof serial) != 1) {
        return CertPtr();
    }
    // With the top bit clear the DER integer also fits in 16 bytes: a first byte of 0x9C becomes
    // 0x1C, while 0x9C itself would need a leading zero byte as a seventeenth.
    serial[0] &= 0x7F; // a positive serial number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = number != nullptr &&
                           BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(number);
    // Version 2 is how X.509 encodes v3, the version that allows the extensions added below. The
    // public key has to be set by now, because the subject key identifier is a hash of it.
    if (!serialSet || X509_set_version(cert.get(), 2) != 1 ||
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) == nullptr ||
        X509_time_adj_ex(X509_getm_notAfter(cert.get()), static_cast<int>(days), 0, nullptr) ==
            nullptr ||
        X509_set_subject_name(cert.get(), subject) != 1 ||
        X509_set_issuer_name(cert.get(),
                             issuer != nullptr ? X509_get_subject_name(issuer) : subject) != 1 ||
        X509_set_pubkey(cert.get(), key) != 1) {
        return CertPtr();
    }
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : cert.get(), cert.get(), nullptr, nullptr,
                   0);
    // "keyid" copies the issuer's subject key identifier, so the CA branch must keep adding one or
    // issuing from that CA fails. keyAgreement is there because an EC key receives CMS content
    // through ECDH, digitalSignature for the handshakes and hashes it signs.
    const bool extended =
        isCa ? AddExtension(cert.get(), &context, NID_basic_constraints, "critical,CA:TRUE") &&
                   AddExtension(cert.get(), &context, NID_key_usage,
                                "critical,keyCertSign,cRLSign") &&
                   AddExtension(cert.get(), &context, NID_subject_key_identifier, "hash")
             : AddExtension(cert.get(), &context, NID_basic_constraints, "critical,CA:FALSE") &&
                   AddExtension(cert.get(), &context, NID_key_usage,
                                "critical,digitalSignature,keyAgreement") &&
                   AddExtension(cert.get(), &context, NID_subject_key_identifier, "hash") &&
                   AddExtension(cert.get(), &context, NID_authority_key_identifier, "keyid");
    // Signing comes last because the signature covers everything set before, extensions included.
    // X509_sign returns the signature's length, so success is any positive value, not 1.
    if (!extended ||
        X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) <= 0) {
        return CertPtr();
    }
    return cert;
}

// MBSTRING_ASC means Latin-1, one byte per character. The length -1 makes OpenSSL stop at the
// first NUL, and a field name it does not know makes the call fail. Each entry is appended as a
// name component of its own.
bool AddNameEntry(X509_NAME* name, const std::string& field, const std::string& value) {
    return X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                      0) == 1;
}

// Checks `signature` over the bytes `feed` hands to the verifier, with SHA-256.
bool VerifyWith(EVP_PKEY* key, const fwk::cData& signature,
                const std::function<bool(EVP_MD_CTX*)>& feed) {
    // A `feed` that returns false ends the check before the signature is looked at, so unread data
    // counts as a failed verification. Final can return 0 or a negative value, hence the
    // comparison with 1. Errors stay in the queue for the caller to clear.
    MdCtxPtr context(EVP_MD_CTX_new());
    return context &&
           EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
           feed(context.get()) &&
           EVP_DigestVerifyFinal(context.get(), signature.Data(), signature.Size()) == 1;
}

// The real path of an existing file, or "".
std::string RealPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it is released with free
    // and not delete. Symbolic links and ".." are resolved, which VerifyUpdate depends on.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return "";
    }
    std::string text(resolved);
    std::free(resolved);
    return text;
}

} // namespace

// The OpenSSL objects behind m_ssl, kept here so that the header needs no OpenSSL types.
// VerifyChain is const yet fills peerCerts through that pointer, so it must not run on one vault
// from two threads at once.
struct cOpenSsl {
    KeyPtr caKey;
    CertPtr caCert;
    KeyPtr key;
    CertPtr cert;
    // Peers' certificates as parsed, by their bytes: a peer sends the same one at every
    // handshake, and OpenSSL takes longer to parse a certificate (its key goes through
    // the provider's decoders) than to check its chain. Each check still runs in full.
    std::map<std::string, CertPtr> peerCerts;

    // The certificate of these bytes (a reference of the caller's own), parsed once
    // while it is among the last few kept; null for bytes that hold none.
    CertPtr PeerCert(const fwk::cData& bytes) {
        if (bytes.Size() > kPeerCertKeptBytes) {
            return ParseCert(bytes);
        }
        std::string key(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
        auto known = peerCerts.find(key);
        if (known == peerCerts.end()) {
            CertPtr cert = ParseCert(bytes);
            // Bytes that do not parse are not remembered, so they cannot push out a kept
            // certificate.
            if (!cert) {
                return cert;
            }
            // The map is sorted by the certificates' bytes, so the entry dropped is the lowest in
            // that order, whatever its age. Losing one costs no more than another parse.
            if (peerCerts.size() >= kPeerCertsKept) {
                peerCerts.erase(peerCerts.begin());
            }
            known = peerCerts.emplace(std::move(key), std::move(cert)).first;
        }
        // The map keeps its reference and the caller gets a second one. Without the increment both
        // owners would free the same certificate, and an eviction could pull it away from a check
        // in progress.
        X509_up_ref(known->second.get());
        return CertPtr(known->second.get());
    }
};

cKeyVault::Paths cKeyVault::PathsFromProperties() {
    const fwk::cPropertyList& properties = fwk::fwkProperties();
    const std::string keys = sysk::GetSystemDir(3);
    Paths paths;
    paths.caCert = properties.GetStringForKey("crypt.ca-cert", keys + "/crypt-ca.cert.pem");
    paths.caKey = properties.GetStringForKey("crypt.ca-key", keys + "/crypt-ca.key.pem");
    paths.cert = properties.GetStringForKey("crypt.cert", keys + "/crypt.cert.pem");
    paths.key = properties.GetStringForKey("crypt.key", keys + "/crypt.key.pem");
    paths.smgwCert = properties.GetStringForKey("crypt.smgw-cert", keys + "/smgw.cert.pem");
    paths.updateCert = properties.GetStringForKey("crypt.update-cert", keys + "/update.cert.pem");
    paths.updateDir =
        properties.GetStringForKey("crypt.update-dir", sysk::GetSystemDir(1) + "/update");
    return paths;
}

bool cKeyVault::IsCertificate(const fwk::cData& bytes) {
    const bool parsed = static_cast<bool>(ParseCert(bytes));
    // A failed parse leaves entries in the thread's error queue; uncleared, they would turn up in
    // the text of some later, unrelated failure.
    ERR_clear_error();
    return parsed;
}

cKeyVault::cKeyVault() : m_ssl(new cOpenSsl()) {}

// Defined here because unique_ptr needs the complete cOpenSsl to delete it, and the header only
// declares that type.
cKeyVault::~cKeyVault() = default;

bool cKeyVault::Open(const Paths& paths, std::string& error) {
    // Kept for the later checks, which find the gateway's certificate, the update certificate and
    // the update folder through it.
    m_paths = paths;
    // Makes a pair when both files are missing, then loads it.
    auto pair = [&error](const std::string& keyPath, const std::string& certPath, KeyPtr& key,
                         CertPtr& cert, const std::function<CertPtr(EVP_PKEY*)>& issue) {
        const bool haveKey = fwk::cFile::Exists(keyPath);
        const bool haveCert = fwk::cFile::Exists(certPath);
        // Making the missing half would mean replacing the other one too, since a new key never
        // fits an old certificate. For the CA that would cut off all certificates it has issued.
        if (haveKey != haveCert) {
            error = (haveKey ? certPath : keyPath) + " is missing beside its pair";
            return false;
        }
        if (!haveKey) {
            KeyPtr made(EVP_EC_gen("P-256"));
            CertPtr issued = made ? issue(made.get()) : CertPtr();
            const bool keyWritten = issued && WritePem(keyPath, 0600, [&](BIO* bio) {
                                        return PEM_write_bio_PrivateKey(
                                            bio, made.get(), nullptr, nullptr, 0, nullptr, nullptr);
                                    });
            if (!keyWritten || !WritePem(certPath, 0644, [&](BIO* bio) {
                    return PEM_write_bio_X509(bio, issued.get());
                })) {
                // A key without its certificate would block the next start.
                if (keyWritten) {
                    // Reached when the key was written but its certificate was not; removing the
                    // key lets the next start find both files missing and make the pair again.
                    fwk::cFile::Delete(keyPath);
                }
                error = OpenSslError("cannot make " + keyPath + " and " + certPath);
                return false;
            }
        }
        // A pair just made is read back from disk too, so a first start passes the same parsing
        // and matching checks as every later one.
        key = ReadKeyFile(keyPath);
        cert = ReadCertFile(certPath);
        if (!key || !cert || X509_check_private_key(cert.get(), key.get()) != 1) {
            error = OpenSslError(certPath + " and " + keyPath + " are no matching pair");
            return false;
        }
        return true;
    };
    cOpenSsl& ssl = *m_ssl;
    // The CA pair has to come first: the second lambda signs the service's certificate with
    // ssl.caCert and ssl.caKey, which this call fills. If it fails, && keeps the service's pair
    // from being touched.
    return pair(paths.caKey, paths.caCert, ssl.caKey, ssl.caCert,
                [](EVP_PKEY* key) {
                    std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>> name(
                        X509_NAME_new());
                    if (!name || !AddNameEntry(name.get(), "CN", "crypt stand-in CA")) {
                        return CertPtr();
                    }
                    // With no issuer given, the certificate names itself as issuer and is signed
                    // with its own key.
                    return IssueCert(key, name.get(), nullptr, nullptr, kOwnValidDays, true);
                }) &&
           pair(paths.key, paths.cert, ssl.key, ssl.cert, [&ssl](EVP_PKEY* key) {
               std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>> name(X509_NAME_new());
               if (!name || !AddNameEntry(name.get(), "CN", sysk::GetDeviceId())) {
                   return CertPtr();
               }
               return IssueCert(key, name.get(), ssl.caCert.get(), ssl.caKey.get(), kOwnValidDays,
                                false);
           });
}

// A count of 0 succeeds with empty output, and `out` stays as it was when the generator fails.
bool cKeyVault::Random(unsigned short count, fwk::cData& out) const {
    std::vector<unsigned char> bytes(count);
    if (count > 0 && RAND_bytes(bytes.data(), count) != 1) {
        return false;
    }
    out.Assign(bytes.data(), bytes.size());
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on a buffer that is about
    // to be freed.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return true;
}

bool cKeyVault::SignHash(const fwk::cData& hash, fwk::cData& signature, std::string& error) const {
    if (hash.Empty() || hash.Size() > kMaxHash) {
        error = "invalid hash length " + std::to_string(hash.Size());
        return false;
    }
    // `hash` is signed as it stands, with no further digest, so callers must have hashed their
    // data already.
    PkeyCtxPtr context(EVP_PKEY_CTX_new(m_ssl->key.get(), nullptr));
    std::size_t length = 0;
    // Called without an output buffer, EVP_PKEY_sign reports the largest size a signature can
    // have, 72 bytes for P-256. The second call sets `length` to the real size, often 70 or 71,
    // which is why `length` and not bytes.size() is passed on.
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &length, hash.Data(), hash.Size()) != 1) {
        error = OpenSslError("sign hash failed");
        return false;
    }
    std::vector<unsigned char> bytes(length);
    if (EVP_PKEY_sign(context.get(), bytes.data(), &length, hash.Data(), hash.Size()) != 1) {
        error = OpenSslError("sign hash failed");
        return false;
    }
    signature.Assign(bytes.data(), length);
    return true;
}

bool cKeyVault::Sign(const fwk::cData& data, fwk::cData& signature, std::string& error) const {
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.Data(), data.Size(), hash, &length, EVP_sha256(), nullptr) != 1) {
        error = OpenSslError("digest failed");
        return false;
    }
    // A SHA-256 hash has 32 bytes and so passes SignHash's length check. VerifyOwn hashes the same
    // way, which is what makes the two fit together.
    return SignHash(fwk::cData(hash, length), signature, error);
}

bool cKeyVault::VerifyOwn(const fwk::cData& data, const fwk::cData& signature) const {
    // Borrowed from the certificate and not to be freed. Open has checked that it belongs to the
    // private key that Sign uses.
    EVP_PKEY* key = X509_get0_pubkey(m_ssl->cert.get());
    const bool fits = key != nullptr && VerifyWith(key, signature, [&data](EVP_MD_CTX* context) {
                          return EVP_DigestVerifyUpdate(context, data.Data(), data.Size()) == 1;
                      });
    ERR_clear_error();
    return fits;
}

bool cKeyVault::VerifyChain(const std::vector<fwk::cData>& certs, std::string& error) const {
    if (certs.empty()) {
        error = "missing peer certificate";
        return false;
    }
    CertPtr leaf = m_ssl->PeerCert(certs[0]);
    CertsPtr untrusted(sk_X509_new_null());
    if (!leaf || !untrusted) {
        error = "invalid peer certificate";
        return false;
    }
    // A peer proves itself with a certificate of its own, never with a CA's.
    if (X509_check_ca(leaf.get()) != 0) {
        error = "peer certificate is a CA";
        return false;
    }
    // The remaining certificates merely help to build the path; being sent by the peer gives them
    // no trust. The number in the error is the position in `certs`, so 1 is the first after the
    // leaf.
    for (std::size_t i = 1; i < certs.size(); ++i) {
        CertPtr cert = m_ssl->PeerCert(certs[i]);
        if (!cert || sk_X509_push(untrusted.get(), cert.get()) == 0) {
            error = "invalid certificate " + std::to_string(i);
            return false;
        }
        cert.release(); // the stack holds it now
    }
    // The store is new for each check and holds our CA as its one trust anchor. The context
    // borrows the store, the leaf and the stack, so it is declared after them and destroyed before
    // them.
    StorePtr store(X509_STORE_new());
    StoreCtxPtr context(X509_STORE_CTX_new());
    // The client purpose makes verification fail for a leaf whose extended key usage, when
    // present, leaves out TLS client authentication.
    if (!store || !context || X509_STORE_add_cert(store.get(), m_ssl->caCert.get()) != 1 ||
        X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) != 1 ||
        X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_CLIENT) != 1) {
        error = OpenSslError("cannot check the chain");
        return false;
    }
    if (X509_verify_cert(context.get()) != 1) {
        // The reason for a rejected chain lies in the context, not in OpenSSL's error queue, so
        // OpenSslError would not find it.
        error = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
        return false;
    }
    return true;
}

bool cKeyVault::EncryptCms(const std::string& algo, const fwk::cData& recipientCert,
                           const fwk::cData& content, fwk::cData& out, std::string& error) const {
    // Lower-casing lets "AES-128-CBC" select the same cipher as "aes-128-cbc". A name that matches
    // none of the three ends in null and is refused.
    const std::string name = algo.empty() ? "aes-256-cbc" : fwk::cHelper::StringToLower(algo);
    const EVP_CIPHER* cipher = name == "aes-128-cbc"   ? EVP_aes_128_cbc()
                               : name == "aes-192-cbc" ? EVP_aes_192_cbc()
                               : name == "aes-256-cbc" ? EVP_aes_256_cbc()
                                                       : nullptr;
    if (cipher == nullptr) {
        error = "unknown algorithm " + algo;
        return false;
    }
    CertPtr cert = ParseCert(recipientCert);
    CertsPtr recipients(sk_X509_new_null());
    if (!cert || !recipients || sk_X509_push(recipients.get(), cert.get()) == 0) {
        error = "invalid peer certificate";
        return false;
    }
    // The stack took over the reference with the successful push. Releasing earlier would leak the
    // certificate when the push fails, and not releasing would free it twice.
    cert.release();
    BioPtr in = ReadBio(content);
    // CMS_BINARY keeps the content byte for byte; without it OpenSSL would convert line endings as
    // for MIME text.
    CmsPtr cms(in ? CMS_encrypt(recipients.get(), in.get(), cipher, CMS_BINARY) : nullptr);
    BioPtr der(BIO_new(BIO_s_mem()));
    if (!cms || !der || i2d_CMS_bio(der.get(), cms.get()) != 1) {
        error = OpenSslError("encrypt failed");
        return false;
    }
    out = BioBytes(der.get());
    return true;
}

bool cKeyVault::DecryptCms(const fwk::cData& envelope, fwk::cData& out, std::string& error) const {
    BioPtr in = ReadBio(envelope);
    CmsPtr cms(in ? d2i_CMS_bio(in.get(), nullptr) : nullptr);
    if (!cms) {
        error = "invalid CMS content";
        ERR_clear_error();
        return false;
    }
    BioPtr plain(BIO_new(BIO_s_mem()));
    // The certificate lets OpenSSL pick the recipient entry made for it when the envelope has
    // several. `out` is assigned after success only, so a failed decryption leaves the caller's
    // data alone.
    if (!plain || CMS_decrypt(cms.get(), m_ssl->key.get(), m_ssl->cert.get(), nullptr, plain.get(),
                              CMS_BINARY) != 1) {
        error = OpenSslError("decrypt failed");
        return false;
    }
    out = BioBytes(plain.get());
    return true;
}

bool cKeyVault::VerifyGatewaySignature(const fwk::cData& data, const fwk::cData& signature,
                                       std::string& error) const {
    // Read anew at each call, so a gateway certificate put in place while the service runs counts
    // from the next check on.
    CertPtr cert = ReadCertFile(m_paths.smgwCert);
    EVP_PKEY* key = cert ? X509_get0_pubkey(cert.get()) : nullptr;
    if (key == nullptr) {
        error = "no gateway certificate";
        return false;
    }
    if (!VerifyWith(key, signature, [&data](EVP_MD_CTX* context) {
            return EVP_DigestVerifyUpdate(context, data.Data(), data.Size()) == 1;
        })) {
        ERR_clear_error();
        error = "signature does not fit";
        return false;
    }
    return true;
}

bool cKeyVault::VerifyUpdate(const std::string& updateFile, const std::string& signatureFile,
                             std::string& error) const {
    // The file names come from a peer: only files inside the update folder are read.
    const std::string folder = RealPath(m_paths.updateDir);
    const std::string update = RealPath(updateFile);
    const std::string signaturePath = RealPath(signatureFile);
    auto inside = [&folder](const std::string& path) {
        // The slash is part of the comparison. For the folder "/data/update" the first 13
        // characters must be "/data/update/", so "/data/update/a.bin" passes while
        // "/data/update-old/a.bin" and the folder itself do not. A file that does not exist has an
        // empty real path and is refused here too.
        return !folder.empty() && path.size() > folder.size() + 1 &&
               path.compare(0, folder.size() + 1, folder + "/") == 0;
    };
    if (!inside(update) || !inside(signaturePath)) {
        error = "update files must lie in " + m_paths.updateDir;
        return false;
    }
    fwk::cData signature;
    // The size is looked at first, so that an oversized file is not loaded into memory.
    if (fwk::cFile::GetSize(signaturePath) > kMaxSignatureFile ||
        !fwk::cFile::ReadAll(signaturePath, signature)) {
        error = "cannot read " + signatureFile;
        return false;
    }
    CertPtr cert = ReadCertFile(m_paths.updateCert);
    EVP_PKEY* key = cert ? X509_get0_pubkey(cert.get()) : nullptr;
    if (key == nullptr) {
        error = "no update certificate";
        return false;
    }
    // Opens the resolved path that passed the folder check, not the name as the peer gave it.
    std::ifstream file(update, std::ios::binary);
    const bool verified =
        file && VerifyWith(key, signature, [&file](EVP_MD_CTX* context) {
            std::vector<char> chunk(64 * 1024);
            // The last, short read fails but still delivers bytes, which gcount reveals. A file of
            // 150000 bytes arrives as 65536, 65536 and 18928; the next read yields nothing and
            // ends the loop.
            while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
                   file.gcount() > 0) {
                if (EVP_DigestVerifyUpdate(context, chunk.data(),
                                           static_cast<std::size_t>(file.gcount())) != 1) {
                    return false;
                }
            }
            // The loop also ends on a read error. That leaves eof unset, so a partly read file is
            // not taken for the whole one.
            return file.eof();
        });
    if (!verified) {
        ERR_clear_error();
        error = "update signature does not fit";
    }
    return verified;
}

bool cKeyVault::GenerateCertificate(const fwk::cMap<std::string, std::string>& subject,
                                    unsigned int validDays, fwk::cData& cert, fwk::cData& key,
                                    std::string& error) const {
    // The upper limit is 36600 days, which also keeps the value well inside the int that IssueCert
    // converts it to.
    if (validDays == 0 || validDays > 100 * 366) {
        error = "invalid validity " + std::to_string(validDays);
        return false;
    }
    std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>> name(X509_NAME_new());
    if (!name || subject.empty()) {
        error = "empty subject";
        return false;
    }
    for (const auto& entry : subject) {
        if (!AddNameEntry(name.get(), entry.first, entry.second)) {
            ERR_clear_error();
            error = "invalid subject " + entry.first;
            return false;
        }
    }
    KeyPtr made(EVP_EC_gen("P-256"));
    // Open must have loaded the CA by now, since IssueCert takes a null issuer as a request to
    // self-sign. The result is marked as no CA, as VerifyChain demands of a leaf.
    CertPtr issued = made ? IssueCert(made.get(), name.get(), m_ssl->caCert.get(),
                                      m_ssl->caKey.get(), validDays, false)
                          : CertPtr();
    BioPtr keyPem(BIO_new(BIO_s_mem()));
    // Without a cipher the private key is written as unencrypted PEM. The vault keeps no copy, so
    // the caller's `key` is the one place it remains.
    if (!issued || !keyPem ||
        PEM_write_bio_PrivateKey(keyPem.get(), made.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1) {
        error = OpenSslError("cannot make a certificate");
        return false;
    }
    cert = CertPem(issued.get());
    key = BioBytes(keyPem.get());
    return true;
}

fwk::cData cKeyVault::GatewayCertificate() const {
    fwk::cData bytes;
    // The bytes are passed on unparsed, so they may be PEM or DER, whichever the file holds.
    fwk::cFile::ReadAll(m_paths.smgwCert, bytes);
    return bytes;
}

} // namespace cryptd
