#include "peers/cContextCheck.h"

#include "fwk/cData.h"
#include "fwk/cHelper.h"
#include "fwk/cScmService.h"
#include "fwk/cTracepoint.h"
#include "secureio/IVerifyContextProtocol.h"
#include "secureio/cContextCredential.h"
#include "secureio/cCryptClient.h"
#include "secureio/ccSecurityContext.h"
#include "secureio/ccUser.h"
#include "syskit/sysk.h"

namespace peers {

cContextCheck::cContextCheck() = default;

cContextCheck::~cContextCheck() = default;

void cContextCheck::StartContextCheck(fwk::cScmService* service) {
    m_service = service;
    m_crypt = std::make_unique<cryptClient::cCryptClient>(service, cryptClient::kContextClient);
    m_crypt->Start();
}

void cContextCheck::ConfirmRunLevel(int level) {
    if (level == kCryptLevel && (m_crypt == nullptr || !m_crypt->IsConnected())) {
        m_pendingLevel = level;
        return;
    }
    m_service->SetRunLevel(level, true, "");
}

bool cContextCheck::CheckContext(const secureIO::ccSecurityContext* context, std::string& error) {
    if (context == nullptr) {
        error = "security context missing";
        return false;
    }
    // The user check carries a fresh transaction id and its answer is taken only with
    // that id: an answer that comes late or twice decides no later check.
    // A context from a HAN session holds a credential the crypto service signed; one
    // from elsewhere may still carry the user's password.
    // A check that comes before the crypto service is reached (the service has just
    // started, or the crypto service is starting again) waits for it as long as the
    // user check itself may take; one that cannot be made refuses nothing for good.
    std::string reason = "crypto service not reached";
    secureIO::ccUser* user = nullptr;
    bool answered = false;
    bool reached = m_crypt != nullptr && m_crypt->IsConnected();
    if (m_crypt != nullptr && !reached) {
        FWK_TRACE("PEERS", "032", 0,
                  "context of " + context->GetUserName() + " waits for the crypto service",
                  m_crypt->GetSap());
        reached = m_crypt->WaitConnected(cryptClient::cCryptClient::kVerifyWaitMs);
    }
    if (reached) {
        secureIO::cContextCredential::Signed fields;
        const char* opmode =
            secureIO::cContextCredential::ReadSigned(context->GetPassword(), fields)
                ? "signed-context"
                : "password";
        reason.clear();
        user = m_crypt->AuthorizedUserSync(opmode, context->GetUserName(),
                                           fwk::cData(context->GetPassword()), reason);
        answered = user != nullptr || reason.find("timeout") == std::string::npos;
    }
    if (!answered) {
        FWK_TRACE("PEERS", "031", 1, "context of " + context->GetUserName() + " not checked",
                  reason);
        error = secureIO::kCryptNotReachable;
        return false;
    }
    // The answer must be about the user asked for, in the role the context names.
    const std::string role = fwk::cHelper::StringToUpper(context->GetRole());
    const bool verified = user != nullptr && user->GetName() == context->GetUserName() &&
                          !user->GetRole().empty() && user->GetRole() == role;
    if (user != nullptr) {
        if (!verified) {
            reason = "answer for " + user->GetName() + " in role " + user->GetRole();
        }
        user->Release();
    }
    if (!verified) {
        FWK_TRACE("PEERS", "030", 1, "context of " + context->GetUserName() + " refused",
                  reason.empty() ? "not authorised" : reason);
        error = "access denied";
    }
    return verified;
}

std::string cContextCheck::GetDeviceId() {
    return sysk::GetDeviceId();
}
void cContextCheck::OnConnect(cryptClient::cCryptClient* /*client*/) {
    if (m_pendingLevel != 0) {
        m_service->SetRunLevel(m_pendingLevel, true, "");
        m_pendingLevel = 0;
    }
}
void cContextCheck::OnClose(cryptClient::cCryptClient* /*client*/) {}
void cContextCheck::OnError(cryptClient::cCryptClient* /*client*/, const std::string& /*error*/) {}
void cContextCheck::OnSecurityContextError(cryptClient::cCryptClient* /*client*/,
                                           secureIO::ccSecurityContext* /*context*/,
                                           const std::string& /*error*/) {}
void cContextCheck::OnSignedSecurityContext(cryptClient::cCryptClient* /*client*/,
                                            secureIO::ccSecurityContext* /*context*/) {}
void cContextCheck::OnWakeUpSignaturVerified(cryptClient::cCryptClient* /*client*/,
                                             bool /*verified*/, fwk::cObject* /*tag*/) {}
void cContextCheck::OnCertificateGenerated(cryptClient::cCryptClient* /*client*/,
                                           const fwk::s_uuid& /*tid*/, fwk::cObject* /*tag*/,
                                           const std::string& /*error*/,
                                           secureIO::ccCertificateGenerateRes* /*result*/) {}
void cContextCheck::OnSmGzCsrGenerated(cryptClient::cCryptClient* /*client*/,
                                       const fwk::s_uuid& /*tid*/, fwk::cObject* /*tag*/,
                                       const std::string& /*error*/, secureIO::ccSmCsr* /*csr*/) {}
void cContextCheck::OnSmGzCertImported(cryptClient::cCryptClient* /*client*/,
                                       const fwk::s_uuid& /*tid*/, fwk::cObject* /*tag*/,
                                       const std::string& /*error*/) {}
void cContextCheck::OnSmIConfigImported(cryptClient::cCryptClient* /*client*/,
                                        const fwk::s_uuid& /*tid*/, fwk::cObject* /*tag*/,
                                        fwk::s_list_iserialize* /*list*/,
                                        const std::string& /*error*/) {}
void cContextCheck::OnSmChallengeGenerated(cryptClient::cCryptClient* /*client*/,
                                           const fwk::s_uuid& /*tid*/, fwk::cObject* /*tag*/,
                                           const std::string& /*error*/,
                                           fwk::s_data* /*challenge*/) {}
void cContextCheck::OnSmBzCsrGenerated(cryptClient::cCryptClient* /*client*/,
                                       const fwk::s_uuid& /*tid*/, fwk::cObject* /*tag*/,
                                       const std::string& /*error*/, secureIO::ccSmCsr* /*csr*/) {}
void cContextCheck::OnSmBzCertImported(cryptClient::cCryptClient* /*client*/,
                                       const fwk::s_uuid& /*tid*/, fwk::cObject* /*tag*/,
                                       const std::string& /*error*/) {}

} // namespace peers
