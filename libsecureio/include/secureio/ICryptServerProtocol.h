#pragma once

#include <string>

namespace fwk {
class cData;
class cMsg;
class s_uuid;
} // namespace fwk

namespace secureIO {
class ccCertificateGenerateReq;
class ccCertificateVerify;
class ccCmsDecrypt;
class ccCmsEncrypt;
class ccSecurityContext;
class ccSignHash;
class ccSmCert;
class ccSmGenerateGzCsr;
class ccUpdateSignaturVerify;
class ccUser;
class ccUserAuthorization;
class ccWakeUpSignaturVerify;
} // namespace secureIO

namespace cryptServer {

class cCryptServer;

// Implemented by the crypto service: one call per request of a crypto client. The
// slots returning a result decide at once and the stub answers; the others answer
// through the stub's Send... operations, from within the call or later. Payloads
// passed in belong to the request message and live as long as the call.
class ICryptServerProtocol {
public:
    // The device the service acts for. The stub does not call it.
    virtual std::string GetDeviceId(cCryptServer* server) = 0;
    // "CRYPT::CREATE-SIGNED-SECURITY-CONTEXT"; `context` may be null. Answer with
    // SendSignedSecurityContext.
    virtual void OnCreateSignedSecurityContext(cCryptServer* server,
                                               secureIO::ccSecurityContext* context) = 0;
    // "CRYPT::WAKEUP-SIGNATUR-VERIFY-REQ"; answer with SendWakeUpSignaturVerifed.
    virtual void OnWakeUpSignaturVerify(cCryptServer* server, fwk::cMsg& request,
                                        secureIO::ccWakeUpSignaturVerify* verify) = 0;
    // "CRYPT::UPDATE-SIGNATUR-VERIFY-REQ"; whether the update file's signature holds.
    virtual bool OnUpdateSignaturVerifySync(cCryptServer* server, fwk::cMsg& request,
                                            secureIO::ccUpdateSignaturVerify* verify) = 0;
    // "CRYPT::RANDOM-NUMBER-REQ" for `count` bytes; answer with SendRandomNumber.
    virtual void OnGetRandomNumber(cCryptServer* server, fwk::cMsg& request,
                                   unsigned short count) = 0;
    // "CRYPT::SIGN-HASH-REQ"; answer with SendHashSignature.
    virtual void OnSignHash(cCryptServer* server, fwk::cMsg& request,
                            secureIO::ccSignHash* sign) = 0;
    // "CRYPT::SET-USER-REQ"; success, or false with the reason in `error`.
    virtual bool OnSetUserSync(cCryptServer* server, const fwk::s_uuid& tid, secureIO::ccUser* user,
                               std::string& error) = 0;
    // "CRYPT::DELETE-USER-REQ"; success, or false with the reason in `error`.
    virtual bool OnDeleteUserSync(cCryptServer* server, const fwk::s_uuid& tid,
                                  const std::string& name, std::string& error) = 0;
    // "CRYPT::ENCRYPT-CMS-CONTENT-REQ"; answer with SendEncryptCmsContent.
    virtual void OnEncryptCmsContent(cCryptServer* server, fwk::cMsg& request,
                                     secureIO::ccCmsEncrypt* encrypt) = 0;
    // "CRYPT::DECRYPT-CMS-CONTENT-REQ"; answer with SendDecryptCmsContent.
    virtual void OnDecryptCmsContent(cCryptServer* server, fwk::cMsg& request,
                                     secureIO::ccCmsDecrypt* decrypt) = 0;
    // "CRYPT::CERTIFICATE-VERIFY-REQ"; whether the chain is valid, the reason in
    // `error` when not.
    virtual bool OnCertificateVerifySync(cCryptServer* server, fwk::cMsg& request,
                                         secureIO::ccCertificateVerify* verify,
                                         std::string& error) = 0;
    // "CRYPT::CERTIFICATE-GENERATE-REQ"; answer with SendCertificateGenerated.
    virtual void OnCertificateGenerate(cCryptServer* server, fwk::cMsg& request,
                                       secureIO::ccCertificateGenerateReq* generate) = 0;
    // "CRYPT::SM-GENERATE-GZ-CSR-REQ"; answer with SendSmGzCsrGenerated.
    virtual void OnSmGenerateGzCsr(cCryptServer* server, fwk::cMsg& request,
                                   secureIO::ccSmGenerateGzCsr* generate) = 0;
    // "CRYPT::SM-IMPORT-GZ-CERT-REQ"; answer with SendSmGzCertImported.
    virtual void OnSmImportGzCert(cCryptServer* server, fwk::cMsg& request,
                                  secureIO::ccSmCert* certs) = 0;
    // "CRYPT::SM-IMPORT-ICONFIG-REQ"; answer with SendSmIConfigImported.
    virtual void OnSmImportIConfig(cCryptServer* server, fwk::cMsg& request,
                                   const std::string& config) = 0;
    // "CRYPT::SM-GENERATE-CHALLENGE-REQ"; answer with SendSmChallenageGenerated.
    virtual void OnSmGenerateChallenge(cCryptServer* server, fwk::cMsg& request) = 0;
    // "CRYPT::SM-GENERATE-BZ-CSR-REQ"; answer with SendSmBzCsrGenerated.
    virtual void OnSmGenerateBzCsr(cCryptServer* server, fwk::cMsg& request,
                                   const fwk::cData& data) = 0;
    // "CRYPT::SM-IMPORT-BZ-CERT-REQ"; answer with SendSmBzCertImported.
    virtual void OnSmImportBzCert(cCryptServer* server, fwk::cMsg& request,
                                  secureIO::ccSmCert* certs) = 0;
    // "CRYPT::USER-AUTHORIZE-REQ": the authorised user, or null with the reason in
    // `error`. The service keeps its reference to the user (the answer takes one of
    // its own) and releases it later.
    virtual secureIO::ccUser* OnAuthorizedUserSync(cCryptServer* server, const fwk::s_uuid& tid,
                                                   secureIO::ccUserAuthorization* authorization,
                                                   std::string& error) = 0;

protected:
    ~ICryptServerProtocol() = default;
};

} // namespace cryptServer
