#pragma once

#include "fwk/cData.h"
#include "fwk/cMap.h"

#include <memory>
#include <string>
#include <vector>

namespace cryptd {

struct cOpenSsl;

// The stand-in's key material and what it does with it: a CA that issues and is
// trusted, the service's own key standing in for the security module's (it signs the
// HAN TLS handshakes, so its certificate goes to the TLS servers), and the
// certificates that check the gateway's and the updates' signatures.
class cKeyVault {
public:
    struct Paths {
        std::string caCert;     // property "crypt.ca-cert"
        std::string caKey;      // "crypt.ca-key"
        std::string cert;       // "crypt.cert"
        std::string key;        // "crypt.key"
        std::string smgwCert;   // "crypt.smgw-cert": checks wake-up signatures
        std::string updateCert; // "crypt.update-cert": checks update signatures
        std::string updateDir;  // "crypt.update-dir": the only place update files are read
    };
    // The paths from the properties; the defaults lie in the key directory (system
    // directory 3), the update folder in the data directory (1).
    static Paths PathsFromProperties();
    // Whether the bytes hold a certificate, PEM or DER.
    static bool IsCertificate(const fwk::cData& bytes);

    cKeyVault();
    ~cKeyVault();
    cKeyVault(const cKeyVault&) = delete;
    cKeyVault& operator=(const cKeyVault&) = delete;

    // Loads the CA and the service's key and certificate. A pair of which both files
    // are missing is made (the key readable by its owner only; the service's
    // certificate issued by the CA to the device id); one file of a pair alone, an
    // unreadable file or a certificate that does not fit its key is an error, and no
    // file is ever replaced.
    bool Open(const Paths& paths, std::string& error);

    bool Random(unsigned short count, fwk::cData& out) const;
    // The ECDSA signature (DER) of a hash of 1 to 64 bytes with the service's key.
    bool SignHash(const fwk::cData& hash, fwk::cData& signature, std::string& error) const;
    // The service's own signature of data (ECDSA over SHA-256, DER) and its check: what
    // the service signs for itself, such as the security contexts it hands out.
    bool Sign(const fwk::cData& data, fwk::cData& signature, std::string& error) const;
    bool VerifyOwn(const fwk::cData& data, const fwk::cData& signature) const;
    // Whether the first certificate (PEM or DER) leads to the CA through the others.
    bool VerifyChain(const std::vector<fwk::cData>& certs, std::string& error) const;
    // CMS enveloped data (DER) of `content` for the holder of `recipientCert`; `algo`
    // names the AES-CBC cipher ("aes-128-cbc", "aes-192-cbc", "aes-256-cbc"; empty:
    // "aes-256-cbc").
    bool EncryptCms(const std::string& algo, const fwk::cData& recipientCert,
                    const fwk::cData& content, fwk::cData& out, std::string& error) const;
    // The content of CMS enveloped data (DER) meant for the service's key.
    bool DecryptCms(const fwk::cData& envelope, fwk::cData& out, std::string& error) const;
    // Whether `signature` is the gateway's signature (SHA-256) of `data`.
    bool VerifyGatewaySignature(const fwk::cData& data, const fwk::cData& signature,
                                std::string& error) const;
    // Whether the signature file holds the signature (SHA-256) of the update file under
    // the update certificate; both files must lie in the update folder.
    bool VerifyUpdate(const std::string& updateFile, const std::string& signatureFile,
                      std::string& error) const;
    // A new P-256 key and a certificate for it from the CA, both as PEM. The subject's
    // values are ISO-8859-1, as the bus carries them.
    bool GenerateCertificate(const fwk::cMap<std::string, std::string>& subject,
                             unsigned int validDays, fwk::cData& cert, fwk::cData& key,
                             std::string& error) const;
    // The gateway's certificate as stored, empty when there is none.
    fwk::cData GatewayCertificate() const;

private:
    Paths m_paths;
    std::unique_ptr<cOpenSsl> m_ssl;
};

} // namespace cryptd
