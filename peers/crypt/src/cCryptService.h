#pragma once

#include "cRightsServer.h"

#include "secureio/ICryptServerProtocol.h"

#include "cContextSigner.h"

#include "fwk/cScmService.h"
#include "peers/cAuditTrail.h"
#include "peers/cStubTable.h"

#include <string>

namespace cryptd {

class cKeyVault;
class cSecurityModule;
class cUserStore;

// The crypto service stand-in ("crypt", port 3504). Every crypto client of a kind the
// box has gets a stub of its own, bound to its channel and dropped when the channel
// closes; the stub lets through only what that kind may ask (cRightsServer). The
// requests are answered at once from the key vault, the users and the security module.
class cCryptService : public fwk::cScmService, public cryptServer::ICryptServerProtocol {
public:
    cCryptService(cKeyVault& vault, cUserStore& users, cSecurityModule& module);
    ~cCryptService() override;

    void InitMessageMap() override;

    std::string GetDeviceId(cryptServer::cCryptServer* server) override;
    // Signs a context only for a user whose password, certificate or signed context it
    // is (acting in the role stored for them); what the context claims of itself
    // counts for nothing.
    void OnCreateSignedSecurityContext(cryptServer::cCryptServer* server,
                                       secureIO::ccSecurityContext* context) override;
    void OnWakeUpSignaturVerify(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                secureIO::ccWakeUpSignaturVerify* verify) override;
    bool OnUpdateSignaturVerifySync(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                    secureIO::ccUpdateSignaturVerify* verify) override;
    void OnGetRandomNumber(cryptServer::cCryptServer* server, fwk::cMsg& request,
                           unsigned short count) override;
    void OnSignHash(cryptServer::cCryptServer* server, fwk::cMsg& request,
                    secureIO::ccSignHash* sign) override;
    bool OnSetUserSync(cryptServer::cCryptServer* server, const fwk::s_uuid& tid,
                       secureIO::ccUser* user, std::string& error) override;
    bool OnDeleteUserSync(cryptServer::cCryptServer* server, const fwk::s_uuid& tid,
                          const std::string& name, std::string& error) override;
    void OnEncryptCmsContent(cryptServer::cCryptServer* server, fwk::cMsg& request,
                             secureIO::ccCmsEncrypt* encrypt) override;
    void OnDecryptCmsContent(cryptServer::cCryptServer* server, fwk::cMsg& request,
                             secureIO::ccCmsDecrypt* decrypt) override;
    bool OnCertificateVerifySync(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                 secureIO::ccCertificateVerify* verify,
                                 std::string& error) override;
    void OnCertificateGenerate(cryptServer::cCryptServer* server, fwk::cMsg& request,
                               secureIO::ccCertificateGenerateReq* generate) override;
    void OnSmGenerateGzCsr(cryptServer::cCryptServer* server, fwk::cMsg& request,
                           secureIO::ccSmGenerateGzCsr* generate) override;
    void OnSmImportGzCert(cryptServer::cCryptServer* server, fwk::cMsg& request,
                          secureIO::ccSmCert* certs) override;
    void OnSmImportIConfig(cryptServer::cCryptServer* server, fwk::cMsg& request,
                           const std::string& config) override;
    void OnSmGenerateChallenge(cryptServer::cCryptServer* server, fwk::cMsg& request) override;
    void OnSmGenerateBzCsr(cryptServer::cCryptServer* server, fwk::cMsg& request,
                           const fwk::cData& data) override;
    void OnSmImportBzCert(cryptServer::cCryptServer* server, fwk::cMsg& request,
                          secureIO::ccSmCert* certs) override;
    // "password" checks the identification as the user's password, "certificate" as
    // the user's stored certificate, "signed-context" as a signed credential of this
    // service's for the user.
    secureIO::ccUser* OnAuthorizedUserSync(cryptServer::cCryptServer* server,
                                           const fwk::s_uuid& tid,
                                           secureIO::ccUserAuthorization* authorization,
                                           std::string& error) override;

private:
    void OnSocketConnect(fwk::cMsg& msg);
    void OnSocketClose(fwk::cMsg& msg);

    cKeyVault& m_vault;
    cUserStore& m_users;
    cSecurityModule& m_module;
    cContextSigner m_signer;
    // One stub per connected crypto client.
    peers::cStubTable<cRightsServer> m_stubs;
    // The last authorised user, held until the next authorisation.
    secureIO::ccUser* m_authorized = nullptr;
    // Refusals are audited.
    peers::cAuditTrail m_audit;
};

} // namespace cryptd
