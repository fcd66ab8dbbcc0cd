/*
 * Answers the requests of crypto clients with the key vault, the user store, the security module
 * and the context signer. A client of a served kind gets a stub when its channel connects, and the
 * stub calls the handlers here until the channel closes. Handlers named Sync return their result
 * to the stub; the others answer through a Send call on `server`, mostly with the request's Tid so
 * that the client can match the answer. The handlers add little logic of their own: they turn
 * failures into error texts, null data or traces.
 */
#include "cCryptService.h"

#include "cKeyVault.h"
#include "cSecurityModule.h"
#include "cUserStore.h"

#include "secureio/cContextCredential.h"
#include "secureio/cCryptServer.h"
#include "secureio/ccCertificateGenerateReq.h"
#include "secureio/ccCertificateVerify.h"
#include "secureio/ccCmsDecrypt.h"
#include "secureio/ccCmsEncrypt.h"
#include "secureio/ccSecurityContext.h"
#include "secureio/ccSignHash.h"
#include "secureio/ccSmCert.h"
#include "secureio/ccUpdateSignaturVerify.h"
#include "secureio/ccUser.h"
#include "secureio/ccUserAuthorization.h"
#include "secureio/ccWakeUpSignaturVerify.h"

#include "fwk/cChannel.h"
#include "fwk/cHelper.h"
#include "fwk/cTraceSubject.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_string.h"
#include "syskit/sysk.h"

namespace cryptd {

namespace {
// Security-module challenges are as long as a nonce of the module's.
constexpr unsigned short kChallengeSize = 16;

// Null marks a failure, which keeps it apart from a success with empty data. The new object goes
// straight into a Send call and is not released here.
fwk::s_data* DataOrNull(bool ok, const fwk::cData& data) {
    return ok ? new fwk::s_data(data) : nullptr;
}
} // namespace

// The signer takes the context lifetime from the properties once, here; a later change of the
// property doesn't reach it. Vault, users and module are held by reference and must outlive the
// service.
cCryptService::cCryptService(cKeyVault& vault, cUserStore& users, cSecurityModule& module)
    : m_vault(vault), m_users(users), m_module(module),
      m_signer(vault, users, cContextSigner::LifetimeMsFromProperties()), m_audit(this) {}

cCryptService::~cCryptService() {
    // Gives back the user of the last successful authorisation; null if there was none.
    if (m_authorized != nullptr) {
        m_authorized->Release();
    }
}

// Only the connect and close events are handled through this map. The requests themselves come in
// through the stubs and the protocol's handlers.
void cCryptService::InitMessageMap() {
    AddEntry("SOCKET::CONNECT", &cCryptService::OnSocketConnect, nullptr);
    AddEntry("SOCKET::CLOSE", &cCryptService::OnSocketClose, nullptr);
    AddEntry("_DEFAULT_", &cCryptService::OnMsgIgnore, nullptr);
}

void cCryptService::OnSocketConnect(fwk::cMsg& msg) {
    const fwk::cChannel* channel = msg.GetChannel();
    // Without a channel the kind is empty and has to pass the same test as a named one.
    const std::string kind = channel != nullptr ? channel->GetClientName() : "";
    if (!cRightsServer::IsServedKind(kind)) {
        // No stub is opened for this client, so none of the request handlers below will be called
        // for it.
        FWK_TRACE("CRYPTD", "021", 1, "client kind not served", kind);
        return;
    }
    m_stubs.Open(this, this, kind, msg);
}

void cCryptService::OnSocketClose(fwk::cMsg& msg) {
    // The channel is the key: the stub opened for it at connect is the one that goes.
    m_stubs.Retire(msg.GetChannel());
}

std::string cCryptService::GetDeviceId(cryptServer::cCryptServer* /*server*/) {
    return sysk::GetDeviceId();
}

void cCryptService::OnCreateSignedSecurityContext(cryptServer::cCryptServer* server,
                                                  secureIO::ccSecurityContext* context) {
    // The signer takes the request by reference, so a missing context has to be answered before it
    // is called.
    if (context == nullptr) {
        server->SendSignedSecurityContext(nullptr, "no security context in request");
        return;
    }
    // A refusal is told per certificate or user: a peer that presents a certificate of
    // no user at every handshake adds a few records a minute, not one a handshake.
    fwk::cData cert;
    // A named object, as it has to last until the trace further down. `cert` is only filled here
    // to make the digest; the signer reads the certificate from the context again.
    const fwk::cTraceSubject subject(
        secureIO::cContextCredential::ReadCertificate(context->GetPassword(), cert)
            ? "certificate " + secureIO::cContextCredential::CertificateDigest(cert)
            : "user " + context->GetUserName());
    std::string error;
    // Sign() returns an object for a refusal too, so `error` and not a null pointer tells the two
    // apart.
    secureIO::ccSecurityContext* answer = m_signer.Sign(*context, error);
    if (!error.empty()) {
        FWK_TRACE("CRYPTD", "010", 1, "authentication failed: " + error, context->GetUserName());
    }
    // A refused client gets the reason together with a context that is not authenticated and
    // carries no credential.
    server->SendSignedSecurityContext(answer, error);
}

void cCryptService::OnWakeUpSignaturVerify(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                           secureIO::ccWakeUpSignaturVerify* verify) {
    std::string error;
    // The client only learns yes or no; the vault's reason goes to the trace.
    const bool verified =
        m_vault.VerifyGatewaySignature(verify->GetData(), verify->GetSignatur(), error);
    if (!verified) {
        FWK_TRACE("CRYPTD", "011", 1, "wake-up signature refused: " + error, verify->GetMethode());
    }
    server->SendWakeUpSignaturVerifed(new fwk::s_bool(verified), request.GetTid(),
                                      request.GetTag());
}

// The return value is the whole answer, so the reason for a refusal can be found only in the
// trace.
bool cCryptService::OnUpdateSignaturVerifySync(cryptServer::cCryptServer* /*server*/,
                                               fwk::cMsg& /*request*/,
                                               secureIO::ccUpdateSignaturVerify* verify) {
    std::string error;
    if (!m_vault.VerifyUpdate(verify->GetUpdateFile(), verify->GetSignaturFile(), error)) {
        FWK_TRACE("CRYPTD", "012", 1, "update signature refused: " + error,
                  verify->GetUpdateFile());
        return false;
    }
    return true;
}

void cCryptService::OnGetRandomNumber(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                      unsigned short count) {
    fwk::cData bytes;
    // If the draw fails, the client gets null data; this answer has no field for a reason.
    const bool drawn = m_vault.Random(count, bytes);
    server->SendRandomNumber(DataOrNull(drawn, bytes), request.GetTid(), request.GetTag());
}

void cCryptService::OnSignHash(cryptServer::cCryptServer* server, fwk::cMsg& request,
                               secureIO::ccSignHash* sign) {
    fwk::cData signature;
    std::string error;
    // Unlike the random number, this answer has room for the reason, so a failure is told to the
    // client and not traced.
    const bool made = m_vault.SignHash(sign->GetHash(), signature, error);
    server->SendHashSignature(DataOrNull(made, signature), request.GetTid(), request.GetTag(),
                              error);
}

bool cCryptService::OnSetUserSync(cryptServer::cCryptServer* /*server*/, const fwk::s_uuid& /*tid*/,
                                  secureIO::ccUser* user, std::string& error) {
    // The store's verdict and error text are the answer. The signer works on the same store, so a
    // new role or certificate counts from its next check on.
    return m_users.Set(user->GetName(), user->GetRole(), user->GetPassword(), user->GetPassword2(),
                       user->GetCert(), error);
}

bool cCryptService::OnDeleteUserSync(cryptServer::cCryptServer* /*server*/,
                                     const fwk::s_uuid& /*tid*/, const std::string& name,
                                     std::string& error) {
    // From here on, signed credentials of this user fail in the signer's Verify(), which looks the
    // name up again. A certificate context kept for reuse is not handed out either, as the
    // certificate login comes first.
    return m_users.Remove(name, error);
}

void cCryptService::OnEncryptCmsContent(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                        secureIO::ccCmsEncrypt* encrypt) {
    fwk::cData out;
    std::string error;
    // The peer's certificate and the algorithm both come from the request. On failure `out` is not
    // sent: the client gets null and the reason.
    const bool done = m_vault.EncryptCms(encrypt->GetAlgo(), encrypt->GetCertEncPeer(),
                                         encrypt->GetContent(), out, error);
    server->SendEncryptCmsContent(DataOrNull(done, out), error, request.GetTid(), request.GetTag());
}

void cCryptService::OnDecryptCmsContent(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                        secureIO::ccCmsDecrypt* decrypt) {
    fwk::cData out;
    std::string error;
    // The request brings only the content, with no certificate or algorithm as for encryption.
    const bool done = m_vault.DecryptCms(decrypt->GetContent(), out, error);
    server->SendDecryptCmsContent(DataOrNull(done, out), error, request.GetTid(), request.GetTag());
}

bool cCryptService::OnCertificateVerifySync(cryptServer::cCryptServer* /*server*/,
                                            fwk::cMsg& /*request*/,
                                            secureIO::ccCertificateVerify* verify,
                                            std::string& error) {
    // The chain is judged in the vault alone, and its reason goes back to the client through
    // `error`.
    return m_vault.VerifyChain(verify->GetCerts(), error);
}

void cCryptService::OnCertificateGenerate(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                          secureIO::ccCertificateGenerateReq* generate) {
    // The vault takes plain strings, while the request's map holds the framework's string objects,
    // so the entries are copied over one by one. If the request names no subject entries, the
    // vault gets an empty map.
    fwk::cMap<std::string, std::string> subject;
    for (const auto& entry : generate->GetSubject()) {
        subject.SetAt(entry.first.str(), entry.second.str());
    }
    fwk::cData cert;
    fwk::cData key;
    std::string error;
    const bool made =
        m_vault.GenerateCertificate(subject, generate->GetValidDays(), cert, key, error);
    // Sent for success and failure alike: `made` tells which, so certificate and key count only
    // when it is true. The gateway's own certificate goes along in both cases.
    server->SendCertificateGenerated(request.GetTid(), request.GetTag(), made, cert, key,
                                     m_vault.GatewayCertificate(), error);
}

void cCryptService::OnSmGenerateGzCsr(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                      secureIO::ccSmGenerateGzCsr* /*generate*/) {
    // The answer is sent whatever ReadCsrs() did. It has no success flag, so the client has to go
    // by the error text.
    cSecurityModule::Csrs csrs;
    std::string error;
    m_module.ReadCsrs("gz", csrs, error);
    server->SendSmGzCsrGenerated(request.GetTid(), error, csrs.wanTls, csrs.wanSig, csrs.wanEnc,
                                 csrs.container);
}

void cCryptService::OnSmImportGzCert(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                     secureIO::ccSmCert* certs) {
    std::string error;
    // The three certificates are told apart by position only. Keep the order TLS, signature,
    // encryption, the same in which the requests for them are sent out.
    m_module.ImportCerts("gz", certs->GetWanTls(), certs->GetWanSig(), certs->GetWanEnc(), error);
    server->SendSmGzCertImported(request.GetTid(), error);
}

void cCryptService::OnSmImportIConfig(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                      const std::string& config) {
    std::string error;
    // The list carries no entries; that it is there at all means success, and null means that the
    // configuration was not taken.
    const bool imported = m_module.ImportConfig(config, error);
    server->SendSmIConfigImported(request.GetTid(),
                                  imported ? new fwk::s_list_iserialize() : nullptr, error);
}

void cCryptService::OnSmGenerateChallenge(cryptServer::cCryptServer* server, fwk::cMsg& request) {
    fwk::cData challenge;
    // The answer has no field for an error, so a failed draw shows only in the trace.
    if (!m_vault.Random(kChallengeSize, challenge)) {
        FWK_TRACE("CRYPTD", "013", 1, "no random challenge", "");
        return;
    }
    // Reached only after a successful draw, so the data can be wrapped directly, without
    // DataOrNull().
    server->SendSmChallenageGenerated(new fwk::s_data(challenge), request.GetTid(),
                                      request.GetTag());
}

// The same path as for "gz", with the other name for the module to read. The data sent with the
// request plays no part in the answer.
void cCryptService::OnSmGenerateBzCsr(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                      const fwk::cData& /*data*/) {
    cSecurityModule::Csrs csrs;
    std::string error;
    m_module.ReadCsrs("bz", csrs, error);
    server->SendSmBzCsrGenerated(request.GetTid(), error, csrs.wanTls, csrs.wanSig, csrs.wanEnc,
                                 csrs.container);
}

void cCryptService::OnSmImportBzCert(cryptServer::cCryptServer* server, fwk::cMsg& request,
                                     secureIO::ccSmCert* certs) {
    std::string error;
    // The name must be the one used for reading the "bz" requests, so that certificates and
    // requests belong to the same set.
    m_module.ImportCerts("bz", certs->GetWanTls(), certs->GetWanSig(), certs->GetWanEnc(), error);
    server->SendSmBzCertImported(request.GetTid(), error);
}

// The returned user stays the property of the service: the caller must not release it and must be
// done with it before the next successful authorisation, which replaces it.
secureIO::ccUser* cCryptService::OnAuthorizedUserSync(cryptServer::cCryptServer* /*server*/,
                                                      const fwk::s_uuid& /*tid*/,
                                                      secureIO::ccUserAuthorization* authorization,
                                                      std::string& error) {
    const std::string& opmode = authorization->GetOpmode();
    // Lasts to the end of the method, so it covers each trace below, whichever branch writes it.
    const fwk::cTraceSubject subject("user " + authorization->GetName());
    const cUserStore::User* user = nullptr;
    // The mode decides how the identification is read: as a byte string for a password or a signed
    // credential, as raw data for a certificate.
    if (opmode == "password") {
        user = m_users.Authenticate(authorization->GetName(),
                                    authorization->GetIdentification().ToByteString());
    } else if (opmode == "certificate") {
        user = m_users.AuthenticateByCert(authorization->GetName(),
                                          authorization->GetIdentification());
    } else if (opmode == "signed-context") {
        // Kept apart from `error`, so the precise reason reaches the trace while the client gets
        // the general text below.
        std::string reason;
        user = m_signer.Verify(authorization->GetName(),
                               authorization->GetIdentification().ToByteString(), reason);
        // A refused signed context leaves two records: this one with the reason, then the general
        // one that all three modes share.
        if (user == nullptr) {
            FWK_TRACE("CRYPTD", "015", 1, "signed context refused: " + reason, authorization->GetName());
        } else {
            FWK_TRACE("CRYPTD", "016", 0, "signed context checked", authorization->GetName());
        }
    } else {
        // Returns before m_authorized is touched, so the user of an earlier authorisation stays
        // held.
        error = "unknown opmode " + opmode;
        return nullptr;
    }
    // One text for all modes, so the client can't tell an unknown name from a wrong password or
    // certificate.
    if (user == nullptr) {
        FWK_TRACE("CRYPTD", "014", 1, "authorization failed", authorization->GetName());
        error = "authorization failed";
        return nullptr;
    }
    // The old user is released only now that a new one is certain; without this, each further
    // authorisation would leak an object.
    if (m_authorized != nullptr) {
        m_authorized->Release();
    }
    // Only name, role and certificate are filled in; the password fields of the user object are
    // left unset.
    m_authorized = new secureIO::ccUser();
    m_authorized->SetName(user->name);
    m_authorized->SetRole(user->role);
    m_authorized->SetCert(user->cert);
    return m_authorized;
}

} // namespace cryptd
