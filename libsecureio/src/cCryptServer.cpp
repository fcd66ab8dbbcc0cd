/*
 * Server side of the CRYPT:: protocol: takes requests from one channel, unpacks their payload and
 * calls the ICryptServerProtocol implementation in m_protocol. InitWithMessage binds the channel,
 * and later messages pass through ProcessMsg and the message map. Some protocol calls return their
 * result at once, and the handler answers through SendResponse. Others get the message, and the
 * implementation answers with the matching Send method, passing the request's id. Both ways end in
 * SendAnswer, which takes over the payload and writes to the bound channel. m_protocol must be set
 * before the first message arrives.
 */
#include "secureio/cCryptServer.h"

#include "secureio/ccCertificateGenerateReq.h"
#include "secureio/ccCertificateGenerateRes.h"
#include "secureio/ccCertificateVerify.h"
#include "secureio/ccCmsDecrypt.h"
#include "secureio/ccCmsEncrypt.h"
#include "secureio/ccSecurityContext.h"
#include "secureio/ccSignHash.h"
#include "secureio/ccSmCert.h"
#include "secureio/ccSmCsr.h"
#include "secureio/ccSmGenerateGzCsr.h"
#include "secureio/ccUpdateSignaturVerify.h"
#include "secureio/ccUser.h"
#include "secureio/ccUserAuthorization.h"
#include "secureio/ccWakeUpSignaturVerify.h"

#include "fwk/cChannel.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_string.h"
#include "syskit/ccResponse.h"

namespace cryptServer {

cCryptServer::cCryptServer(fwk::cService* service)
    : fwk::cMessageSink(service, "crypt-server-protocol") {
    service->RegisterMessageSink(this);
}

// Unregisters first, so that the service holds no pointer to a sink being taken down, and then
// drops the reference InitWithMessage took on the channel.
cCryptServer::~cCryptServer() {
    GetService()->UnRegisterMessageSink(this);
    if (m_channel != nullptr) {
        m_channel->Release();
    }
}

// Binds this server to the channel of its first message and handles that message at once. The
// return value is true whatever ProcessMsg answers, so it does not tell whether the request was
// served.
bool cCryptServer::InitWithMessage(fwk::cMsg& message) {
    fwk::cChannel* channel = message.GetChannel();
    if (channel != nullptr) {
        // The new reference is taken before the old one is dropped. If both are the same channel,
        // releasing first could destroy it while it is still needed.
        channel->AddRef();
    }
    if (m_channel != nullptr) {
        m_channel->Release();
    }
    m_channel = channel;
    ProcessMsg(message);
    return true;
}

// Maps each request name to its handler. The names must equal those cCryptClient sends; a new
// request needs an entry here and its answer name on the client side.
void cCryptServer::InitMessageMap() {
    AddEntry("CRYPT::CREATE-SIGNED-SECURITY-CONTEXT", &cCryptServer::OnCreateSignedSecurityContext,
             nullptr);
    AddEntry("CRYPT::WAKEUP-SIGNATUR-VERIFY-REQ", &cCryptServer::OnWakeUpSignaturVerified, nullptr);
    AddEntry("CRYPT::RANDOM-NUMBER-REQ", &cCryptServer::OnGetRandomNumber, nullptr);
    AddEntry("CRYPT::SIGN-HASH-REQ", &cCryptServer::OnSignHash, nullptr);
    AddEntry("CRYPT::SET-USER-REQ", &cCryptServer::OnSetUserSync, nullptr);
    AddEntry("CRYPT::DELETE-USER-REQ", &cCryptServer::OnDeleteUserSync, nullptr);
    AddEntry("CRYPT::ENCRYPT-CMS-CONTENT-REQ", &cCryptServer::OnEncryptCmsContentSync, nullptr);
    AddEntry("CRYPT::DECRYPT-CMS-CONTENT-REQ", &cCryptServer::OnDecryptCmsContentSync, nullptr);
    AddEntry("CRYPT::UPDATE-SIGNATUR-VERIFY-REQ", &cCryptServer::OnUpdateSignaturVerifiedSync,
             nullptr);
    AddEntry("CRYPT::CERTIFICATE-VERIFY-REQ", &cCryptServer::OnCertificateVerifySync, nullptr);
    AddEntry("CRYPT::CERTIFICATE-GENERATE-REQ", &cCryptServer::OnCertificateGenerate, nullptr);
    AddEntry("CRYPT::SM-GENERATE-GZ-CSR-REQ", &cCryptServer::OnSmGenerateGzCsr, nullptr);
    AddEntry("CRYPT::SM-IMPORT-GZ-CERT-REQ", &cCryptServer::OnSmImportGzCert, nullptr);
    AddEntry("CRYPT::SM-IMPORT-ICONFIG-REQ", &cCryptServer::OnSmImportIConfig, nullptr);
    AddEntry("CRYPT::SM-GENERATE-CHALLENGE-REQ", &cCryptServer::OnSmGenerateChallenge, nullptr);
    AddEntry("CRYPT::SM-GENERATE-BZ-CSR-REQ", &cCryptServer::OnSmGenerateBzCsr, nullptr);
    AddEntry("CRYPT::SM-IMPORT-BZ-CERT-REQ", &cCryptServer::OnSmImportBzCert, nullptr);
    AddEntry("CRYPT::USER-AUTHORIZE-REQ", &cCryptServer::OnAuthorizedUserSync, nullptr);
}

// Gate in front of the handlers, which use m_protocol without testing it. A message is passed on
// only if a protocol is set, the channel is authorized and it is the channel bound by
// InitWithMessage.
bool cCryptServer::ProcessMsg(fwk::cMsg& message) {
    if (m_protocol == nullptr) {
        FWK_TRACE("SYSK", "160", 1, "ICryptServerProtocol not implemented", "");
        return false;
    }
    if (!AuthorizedChannel(message, GetChannelType())) {
        return false;
    }
    if (m_channel == nullptr || message.GetChannel() != m_channel) {
        return false;
    }
    // Stored after the checks, so a refused message cannot change the id that
    // SendSignedSecurityContext answers to.
    m_lastTid = message.GetTid();
    return ProcessMessageHandlers(message);
}

// Takes no id from the caller and uses that of the last accepted message. The context must
// therefore be sent before another request is processed, or the answer would carry the later
// request's id. A failure may be sent with or without a context; the client handles both.
bool cCryptServer::SendSignedSecurityContext(secureIO::ccSecurityContext* context,
                                             const std::string& error) {
    return SendAnswer("CRYPT::SIGNED-SECURITY-CONTEXT", m_lastTid, nullptr, error, context);
}

// Takes over result, as the other Send methods do with their payload. true means the channel
// accepted the answer.
bool cCryptServer::SendWakeUpSignaturVerifed(fwk::s_bool* result, const fwk::s_uuid& tid,
                                             fwk::cObject* tag) {
    // The client drops an answer without its result: the requester would wait in vain.
    if (result == nullptr) {
        FWK_TRACE("SYSK", "165", 1, "SendWakeUpSignaturVerifed without result", "");
        return false;
    }
    return SendAnswer("CRYPT::WAKEUP-SIGNATUR-VERIFY-ACK", tid, tag, "", result);
}

// Null data turns into a rejection, which has no text here. The client also refuses data whose
// size differs from the count it asked for.
bool cCryptServer::SendRandomNumber(fwk::s_data* data, const fwk::s_uuid& tid, fwk::cObject* tag) {
    return SendData("CRYPT::RANDOM-NUMBER-ACK", "CRYPT::RANDOM-NUMBER-REJ", data, tid, tag, "");
}

// A null signature selects the reject name. SendHashSignature(nullptr, tid, tag, "no key") sends
// CRYPT::SIGN-HASH-REJ with that text, and the client's SignHashSync returns false.
bool cCryptServer::SendHashSignature(fwk::s_data* signature, const fwk::s_uuid& tid,
                                     fwk::cObject* tag, const std::string& error) {
    return SendData("CRYPT::SIGN-HASH-ACK", "CRYPT::SIGN-HASH-REJ", signature, tid, tag, error);
}

bool cCryptServer::SendEncryptCmsContent(fwk::s_data* data, const std::string& error,
                                         const fwk::s_uuid& tid, fwk::cObject* tag) {
    return SendData("CRYPT::ENCRYPT-CMS-CONTENT-ACK", "CRYPT::ENCRYPT-CMS-CONTENT-REJ", data, tid,
                    tag, error);
}

// Note the parameter order: error comes before tid here and in SendEncryptCmsContent, but last in
// SendHashSignature. For a rejection the client hands this text on to its caller.
bool cCryptServer::SendDecryptCmsContent(fwk::s_data* data, const std::string& error,
                                         const fwk::s_uuid& tid, fwk::cObject* tag) {
    return SendData("CRYPT::DECRYPT-CMS-CONTENT-ACK", "CRYPT::DECRYPT-CMS-CONTENT-REJ", data, tid,
                    tag, error);
}

// Sends a result object for failures too, because the client drops an answer without one. Success
// flag and error travel inside it, so the message's own error text stays empty.
bool cCryptServer::SendCertificateGenerated(const fwk::s_uuid& tid, fwk::cObject* tag, bool success,
                                            const fwk::cData& cert, const fwk::cData& privKey,
                                            const fwk::cData& smgwCert, const std::string& error) {
    auto* result = new secureIO::ccCertificateGenerateRes();
    result->SetSuccess(success);
    result->SetErorr(error);
    result->SetCert(cert);
    result->SetPrivKey(privKey);
    result->SetSmgwCert(smgwCert);
    return SendAnswer("CRYPT::CERTIFICATE-GENERATE-ACK", tid, tag, "", result);
}

// Used when the caller already has a CSR object, which passes to the answer. The overload below
// builds one from the single parts.
bool cCryptServer::SendSmGzCsrGenerated(const fwk::s_uuid& tid, const std::string& error,
                                        secureIO::ccSmCsr* csr) {
    return SendAnswer("CRYPT::SM-GENERATE-GZ-CSR-ACK", tid, nullptr, error, csr);
}

bool cCryptServer::SendSmGzCsrGenerated(const fwk::s_uuid& tid, const std::string& error,
                                        const fwk::cData& wanTls, const fwk::cData& wanSig,
                                        const fwk::cData& wanEnc, const fwk::cData& container) {
    return SendSmGzCsrGenerated(tid, error, NewCsr(wanTls, wanSig, wanEnc, container));
}

// An empty error stands for a successful import; the answer has no payload that could say
// otherwise.
bool cCryptServer::SendSmGzCertImported(const fwk::s_uuid& tid, const std::string& error) {
    return SendAnswer("CRYPT::SM-IMPORT-GZ-CERT-ACK", tid, nullptr, error, nullptr);
}

bool cCryptServer::SendSmIConfigImported(const fwk::s_uuid& tid, fwk::s_list_iserialize* list,
                                         const std::string& error) {
    // A list never goes out together with an error. The method owns the list it is given, so one
    // that is not assigned to the answer has to be released here.
    if (!error.empty() && list != nullptr) {
        list->Release();
        list = nullptr;
    }
    return SendAnswer("CRYPT::SM-IMPORT-ICONFIG-ACK", tid, nullptr, error, list);
}

// There is no error parameter, so a failure to produce a challenge cannot be expressed through
// this method.
bool cCryptServer::SendSmChallenageGenerated(fwk::s_data* challenge, const fwk::s_uuid& tid,
                                             fwk::cObject* tag) {
    // The client drops an answer without its challenge: the requester would wait in
    // vain.
    if (challenge == nullptr) {
        FWK_TRACE("SYSK", "166", 1, "SendSmChallenageGenerated without challenge", "");
        return false;
    }
    return SendAnswer("CRYPT::SM-GENERATE-CHALLENGE-ACK", tid, tag, "", challenge);
}

bool cCryptServer::SendSmBzCsrGenerated(const fwk::s_uuid& tid, const std::string& error,
                                        secureIO::ccSmCsr* csr) {
    return SendAnswer("CRYPT::SM-GENERATE-BZ-CSR-ACK", tid, nullptr, error, csr);
}

// NewCsr returns a fresh object, whose ownership passes through the other overload to the answer.
bool cCryptServer::SendSmBzCsrGenerated(const fwk::s_uuid& tid, const std::string& error,
                                        const fwk::cData& wanTls, const fwk::cData& wanSig,
                                        const fwk::cData& wanEnc, const fwk::cData& container) {
    return SendSmBzCsrGenerated(tid, error, NewCsr(wanTls, wanSig, wanEnc, container));
}

bool cCryptServer::SendSmBzCertImported(const fwk::s_uuid& tid, const std::string& error) {
    return SendAnswer("CRYPT::SM-IMPORT-BZ-CERT-ACK", tid, nullptr, error, nullptr);
}

// The context is passed on unchecked, so the protocol must cope with null. It answers through
// SendSignedSecurityContext, while this request is still the last one accepted.
void cCryptServer::OnCreateSignedSecurityContext(fwk::cMsg& msg) {
    m_protocol->OnCreateSignedSecurityContext(this, msg.GetObject<secureIO::ccSecurityContext>());
}

// The protocol gets the whole message, because it needs the id and tag for
// SendWakeUpSignaturVerifed. A message without the expected payload does not reach the protocol.
void cCryptServer::OnWakeUpSignaturVerified(fwk::cMsg& msg) {
    if (auto* verify = msg.GetObject<secureIO::ccWakeUpSignaturVerify>()) {
        m_protocol->OnWakeUpSignaturVerify(this, msg, verify);
    }
}

void cCryptServer::OnGetRandomNumber(fwk::cMsg& msg) {
    // Must name the same template arguments as the client's request, since the payload is looked
    // up by type.
    if (auto* count = msg.GetObject<fwk::s_basic_int<unsigned short, 1>>()) {
        m_protocol->OnGetRandomNumber(this, msg, *count);
    }
}

void cCryptServer::OnSignHash(fwk::cMsg& msg) {
    if (auto* sign = msg.GetObject<secureIO::ccSignHash>()) {
        m_protocol->OnSignHash(this, msg, sign);
    }
}

// The protocol decides within the call, and the handler itself sends the answer. An implementation
// must not answer this request a second time.
void cCryptServer::OnSetUserSync(fwk::cMsg& msg) {
    if (auto* user = msg.GetObject<secureIO::ccUser>()) {
        std::string error;
        const bool success = m_protocol->OnSetUserSync(this, msg.GetTid(), user, error);
        SendResponse(msg, "CRYPT::SET-USER-RES", success, error);
    }
}

void cCryptServer::OnDeleteUserSync(fwk::cMsg& msg) {
    if (auto* name = msg.GetObject<fwk::s_string>()) {
        std::string error;
        const bool success = m_protocol->OnDeleteUserSync(this, msg.GetTid(), *name, error);
        SendResponse(msg, "CRYPT::DELETE-USER-RES", success, error);
    }
}

// Despite the Sync in its name this handler sends nothing: the protocol answers through
// SendEncryptCmsContent. The client's caller is blocked meanwhile, so the answer has to come
// within its time limit.
void cCryptServer::OnEncryptCmsContentSync(fwk::cMsg& msg) {
    if (auto* encrypt = msg.GetObject<secureIO::ccCmsEncrypt>()) {
        m_protocol->OnEncryptCmsContent(this, msg, encrypt);
    }
}

void cCryptServer::OnDecryptCmsContentSync(fwk::cMsg& msg) {
    if (auto* decrypt = msg.GetObject<secureIO::ccCmsDecrypt>()) {
        m_protocol->OnDecryptCmsContent(this, msg, decrypt);
    }
}

// The protocol returns a bare verdict for an update file, so the indication is left empty.
void cCryptServer::OnUpdateSignaturVerifiedSync(fwk::cMsg& msg) {
    if (auto* verify = msg.GetObject<secureIO::ccUpdateSignaturVerify>()) {
        const bool verified = m_protocol->OnUpdateSignaturVerifySync(this, msg, verify);
        SendResponse(msg, "CRYPT::UPDATE-SIGNATUR-VERIFY-RES", verified, "");
    }
}

// Here the protocol can explain its verdict; the text goes into the response and becomes the
// client's error.
void cCryptServer::OnCertificateVerifySync(fwk::cMsg& msg) {
    if (auto* verify = msg.GetObject<secureIO::ccCertificateVerify>()) {
        std::string error;
        const bool valid = m_protocol->OnCertificateVerifySync(this, msg, verify, error);
        SendResponse(msg, "CRYPT::CERTIFICATE-VERIFY-RES", valid, error);
    }
}

void cCryptServer::OnCertificateGenerate(fwk::cMsg& msg) {
    if (auto* generate = msg.GetObject<secureIO::ccCertificateGenerateReq>()) {
        m_protocol->OnCertificateGenerate(this, msg, generate);
    }
}

void cCryptServer::OnSmGenerateGzCsr(fwk::cMsg& msg) {
    auto* generate = msg.GetObject<secureIO::ccSmGenerateGzCsr>();
    // The client's Sm calls return as soon as the request is sent and have no time limit. A bad
    // payload is therefore answered with an error, so that the requester learns of it. The empty
    // CSR gives the client's callback an object in this case.
    if (generate == nullptr) {
        SendSmGzCsrGenerated(msg.GetTid(), "OnSmGenerateGzCsr: invalid parameter",
                             new secureIO::ccSmCsr());
        return;
    }
    m_protocol->OnSmGenerateGzCsr(this, msg, generate);
}

void cCryptServer::OnSmImportGzCert(fwk::cMsg& msg) {
    auto* certs = msg.GetObject<secureIO::ccSmCert>();
    if (certs == nullptr) {
        SendSmGzCertImported(msg.GetTid(), "OnSmImportGzCert: invalid parameter");
        return;
    }
    m_protocol->OnSmImportGzCert(this, msg, certs);
}

void cCryptServer::OnSmImportIConfig(fwk::cMsg& msg) {
    auto* config = msg.GetObject<fwk::s_string>();
    if (config == nullptr) {
        // The missing list is passed as null, which SendSmIConfigImported accepts together with an
        // error.
        SendSmIConfigImported(msg.GetTid(), nullptr, "OnSmImportIConfig: invalid parameter");
        return;
    }
    m_protocol->OnSmImportIConfig(this, msg, *config);
}

// The request has no payload to check. The protocol takes id and tag from msg for its answer.
void cCryptServer::OnSmGenerateChallenge(fwk::cMsg& msg) {
    m_protocol->OnSmGenerateChallenge(this, msg);
}

void cCryptServer::OnSmGenerateBzCsr(fwk::cMsg& msg) {
    auto* data = msg.GetObject<fwk::s_data>();
    if (data == nullptr) {
        SendSmBzCsrGenerated(msg.GetTid(), "OnSmGenerateBzCsr: invalid parameter",
                             new secureIO::ccSmCsr());
        return;
    }
    // The protocol receives the bytes themselves, unlike the other Sm handlers that hand over a
    // payload object.
    m_protocol->OnSmGenerateBzCsr(this, msg, data->GetData());
}

void cCryptServer::OnSmImportBzCert(fwk::cMsg& msg) {
    auto* certs = msg.GetObject<secureIO::ccSmCert>();
    if (certs == nullptr) {
        SendSmBzCertImported(msg.GetTid(), "OnSmImportBzCert: invalid parameter");
        return;
    }
    m_protocol->OnSmImportBzCert(this, msg, certs);
}

// The returned user is itself the verdict: null gives an unsuccessful response with the error
// text, otherwise the user goes along in the response and the client's AuthorizedUserSync takes it
// from there.
void cCryptServer::OnAuthorizedUserSync(fwk::cMsg& msg) {
    if (auto* authorization = msg.GetObject<secureIO::ccUserAuthorization>()) {
        std::string error;
        secureIO::ccUser* user =
            m_protocol->OnAuthorizedUserSync(this, msg.GetTid(), authorization, error);
        SendResponse(msg, "CRYPT::USER-AUTHORIZE-RES", user != nullptr, error, user);
    }
}

// Wraps a verdict for the client's blocking calls. The text goes into the ccResponse, where
// ResponseSync reads it, and the message's own error text stays empty. The id is taken from the
// request; no tag is returned, as those callers wait in place.
void cCryptServer::SendResponse(const fwk::cMsg& request, const std::string& name, bool success,
                                const std::string& indication, fwk::ISerialize* object) {
    auto* response = new sysk::ccResponse(success, 0, indication);
    response->ShareObject(object);
    SendAnswer(name, request.GetTid(), nullptr, "", response);
}

bool cCryptServer::SendAnswer(const std::string& name, const fwk::s_uuid& tid, fwk::cObject* tag,
                              const std::string& error, fwk::ISerialize* payload) {
    fwk::cMsg answer(name);
    answer.SetTid(tid);
    answer.SetTag(tag);
    answer.SetErrorText(error);
    // Done before the channel is tested: the payload then belongs to the answer even if nothing
    // can be sent, and callers need not clean up after a false result.
    answer.AssignObject(payload);
    // A result of 0 or less from Send counts as a failure, the same test the client uses in
    // SendSm.
    return m_channel != nullptr && m_channel->Send(answer) > 0;
}

// Chooses the answer name by the data alone. An error given together with data is still sent, but
// under the acknowledge name, which the client treats as success; pass null data to reject.
bool cCryptServer::SendData(const std::string& ackName, const std::string& rejName,
                            fwk::s_data* data, const fwk::s_uuid& tid, fwk::cObject* tag,
                            const std::string& error) {
    return SendAnswer(data != nullptr ? ackName : rejName, tid, tag, error, data);
}

// The object is new and belongs to the caller, who must hand it to a Send method or release it.
// Empty parts are set like any others, so a failed request can pass empty data together with its
// error.
secureIO::ccSmCsr* cCryptServer::NewCsr(const fwk::cData& wanTls, const fwk::cData& wanSig,
                                        const fwk::cData& wanEnc, const fwk::cData& container) {
    auto* csr = new secureIO::ccSmCsr();
    csr->SetWanTls(wanTls);
    csr->SetWanSig(wanSig);
    csr->SetWanEnc(wanEnc);
    csr->SetContainer(container);
    return csr;
}

} // namespace cryptServer
