/*
 * Client side of the CRYPT:: message protocol, through which an owning service asks a security
 * module for signatures, random bytes, user management, CMS content and certificates. Calls ending
 * in Sync build a request, block in SendSync under a time limit and turn the reply into a return
 * value. The other calls just send, and their answers come back through DispatchMessage and the
 * message map to the owner's ICryptClientProtocol callbacks. A payload is handed to its message,
 * and an object read from a reply belongs to that reply. The owner has to implement
 * ICryptClientProtocol, since m_protocol is used unchecked after construction.
 */
#include "secureio/cCryptClient.h"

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

#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_string.h"
#include "fwk/s_uuid.h"
#include "syskit/ccResponse.h"

namespace cryptClient {

namespace {
// Loopback endpoint for when the property crypt.sap is not set. The constructor gives it to the
// base first and then sets the configured value over it.
const char* const kDefaultSap = "127.0.0.1:3504";

// How long a synchronous request may block the owner's loop: the signed context is
// quick; random bytes, signatures, users and CMS take the security module longer;
// update-file, chain and user checks longest (cCryptClient::kVerifyWaitMs).
constexpr unsigned kContextWaitMs = 3000;
constexpr unsigned kCryptoWaitMs = 8000;

// A request with a fresh transaction id and its payload (the message takes it).
void Prepare(fwk::cMsg& request, fwk::ISerialize* payload) {
    // The Sm calls do not come through here: they carry an id chosen by the caller, who needs it
    // to pair the later answer.
    request.SetTid(fwk::s_uuid::Create());
    request.AssignObject(payload);
}
} // namespace

// The service must also implement ICryptClientProtocol; the dynamic_cast looks for that side of
// the same object. The device id lambda reads m_protocol at the time it is called. Bases are built
// before members, so cLocalCrypto must not call it during its own construction.
cCryptClient::cCryptClient(fwk::cService* service, const std::string& clientName)
    : fwk::cServiceClient(service, clientName, kDefaultSap, "CRYPT::ON-CONNECT",
                          "CRYPT::ON-CLOSE"),
      cLocalCrypto([this] { return m_protocol->GetDeviceId(); }),
      m_protocol(dynamic_cast<ICryptClientProtocol*>(service)) {
    if (m_protocol == nullptr) {
        fwk::FatalErrorDo("ICryptClientProtocol not implemented", __FILE__, __LINE__);
    }
    SetSap(fwk::fwkProperties().GetStringForKey("crypt.sap", kDefaultSap));
    // Registered last, so that a message reaching this sink finds the protocol checked and the
    // endpoint set.
    service->RegisterMessageSink(this);
}

// The provider cache goes with cLocalCrypto, the sink's registration with the base.
cCryptClient::~cCryptClient() = default;

// Holds the answers to requests sent without waiting. Replies such as CRYPT::RANDOM-NUMBER-ACK
// have no entry, because SendSync collects them by name. CRYPT::SIGNED-SECURITY-CONTEXT serves
// both ways of asking. The names must match those cCryptServer sends letter for letter; the
// compiler cannot notice a difference.
void cCryptClient::InitMessageMap() {
    AddEntry("CRYPT::SIGNED-SECURITY-CONTEXT", &cCryptClient::OnSignedSecurityContext, nullptr);
    AddEntry("CRYPT::WAKEUP-SIGNATUR-VERIFY-ACK", &cCryptClient::OnWakeUpSignaturVerified, nullptr);
    AddEntry("CRYPT::CERTIFICATE-GENERATE-ACK", &cCryptClient::OnCertificateGenerated, nullptr);
    AddEntry("CRYPT::SM-GENERATE-GZ-CSR-ACK", &cCryptClient::OnSmGzCsrGenerated, nullptr);
    AddEntry("CRYPT::SM-IMPORT-GZ-CERT-ACK", &cCryptClient::OnSmGzCertImported, nullptr);
    AddEntry("CRYPT::SM-IMPORT-ICONFIG-ACK", &cCryptClient::OnSmIConfigImported, nullptr);
    AddEntry("CRYPT::SM-GENERATE-CHALLENGE-ACK", &cCryptClient::OnSmChallengeGenerated, nullptr);
    AddEntry("CRYPT::SM-GENERATE-BZ-CSR-ACK", &cCryptClient::OnSmBzCsrGenerated, nullptr);
    AddEntry("CRYPT::SM-IMPORT-BZ-CERT-ACK", &cCryptClient::OnSmBzCertImported, nullptr);
}

// Leaves a trace entry and nothing more; the owner hears of the connection through
// CRYPT::ON-CONNECT in DispatchMessage.
void cCryptClient::OnConnect() {
    FWK_TRACE("SYSK", "163", 0, "cryptClient connected", "");
}

void cCryptClient::OnClose() {
    FWK_TRACE("SYSK", "164", 0, "cryptClient closed", "");
}

// The two connection messages carry the names given to the base constructor and go straight to the
// owner. They have no map entry, so without these branches the owner would not be told. The rest
// is looked up in the map, whose result is returned.
bool cCryptClient::DispatchMessage(fwk::cMsg& msg) {
    if (msg == "CRYPT::ON-CONNECT") {
        m_protocol->OnConnect(this);
        return true;
    }
    if (msg == "CRYPT::ON-CLOSE") {
        m_protocol->OnClose(this);
        return true;
    }
    return ProcessMessageHandlers(msg);
}

// Sends the credentials and waits for the signed context. If context is given and a reply came, it
// receives a reference that the caller must release, even when the result is false. Without a
// connection or on timeout *context is not written, so the caller should set it to null
// beforehand.
bool cCryptClient::CreateSignedSecurityContextSync(const std::string& userName,
                                                   const std::string& password,
                                                   const std::string& role,
                                                   secureIO::ccSecurityContext** context,
                                                   std::string& error) {
    error.clear();
    if (!IsConnected()) {
        error = "not connected";
        return false;
    }
    fwk::cMsg request("CRYPT::CREATE-SIGNED-SECURITY-CONTEXT");
    auto* payload = new secureIO::ccSecurityContext();
    payload->Init(userName, password, role);
    request.AssignObject(payload);
    fwk::cMsg reply;
    // Success and failure arrive under the same message name, so there is no reject name to wait
    // for; ProcessSignedSecurityContext tells them apart.
    if (!SendSync(request, reply, kContextWaitMs, "CRYPT::SIGNED-SECURITY-CONTEXT", "", "")) {
        error = "timeout";
        return false;
    }
    secureIO::ccSecurityContext* answered = nullptr;
    // The answer can hold a context and still be a failure, so the reference below depends on the
    // pointer and not on result.
    const bool result = ProcessSignedSecurityContext(reply, &answered, error);
    // The reply ends here; the caller's context outlives it.
    if (answered != nullptr) {
        answered->AddRef();
    }
    if (context != nullptr) {
        *context = answered;
    } else if (answered != nullptr) {
        // A caller that passes no context pointer wants just the verdict; this gives back the
        // reference taken above, which would otherwise leak.
        answered->Release();
    }
    return result;
}

// Succeeds only if exactly count bytes come back: with count 32, a reply of 16 bytes gives false.
// out is written after the last check, so it keeps its old value on failure.
bool cCryptClient::GetRandomNumberSync(fwk::cData& out, unsigned short count) {
    if (!IsConnected()) {
        return false;
    }
    fwk::cMsg request("CRYPT::RANDOM-NUMBER-REQ");
    // The server looks the payload up by this exact type, so a change of the template arguments
    // has to be made on both sides.
    Prepare(request, new fwk::s_basic_int<unsigned short, 1>(count));
    fwk::cMsg reply;
    if (!SendSync(request, reply, kCryptoWaitMs, "CRYPT::RANDOM-NUMBER-ACK",
                  "CRYPT::RANDOM-NUMBER-REJ", "")) {
        return false;
    }
    const auto* data = reply.GetObject<fwk::s_data>();
    if (reply != "CRYPT::RANDOM-NUMBER-ACK" || data == nullptr || data->GetData().Size() != count) {
        return false;
    }
    out = data->GetData();
    return true;
}

// Has the security module sign a hash computed by the caller. Timeout, rejection and lost
// connection all give false with signature unchanged; there is no text to tell them apart.
bool cCryptClient::SignHashSync(const std::string& opmode, const fwk::cData& hash,
                                fwk::cData& signature) {
    if (!IsConnected()) {
        return false;
    }
    fwk::cMsg request("CRYPT::SIGN-HASH-REQ");
    Prepare(request, new secureIO::ccSignHash(opmode, hash));
    fwk::cMsg reply;
    if (!SendSync(request, reply, kCryptoWaitMs, "CRYPT::SIGN-HASH-ACK", "CRYPT::SIGN-HASH-REJ",
                  "")) {
        return false;
    }
    const auto* data = reply.GetObject<fwk::s_data>();
    // A rejection also ends the wait, so a completed SendSync is not yet a signature: the name of
    // the reply decides.
    if (reply != "CRYPT::SIGN-HASH-ACK" || data == nullptr) {
        return false;
    }
    signature = data->GetData();
    return true;
}

// Sends the user record and returns the module's verdict. After a reply error holds the module's
// indication, which ResponseSync copies on success too, so test the return value and not the text.
bool cCryptClient::SetUserSync(const std::string& name, const std::string& role,
                               const std::string& password, const std::string& password2,
                               const fwk::cData& cert, std::string& error) {
    if (!IsConnected()) {
        return false;
    }
    fwk::cMsg request("CRYPT::SET-USER-REQ");
    auto* user = new secureIO::ccUser();
    user->SetName(name);
    user->SetRole(role);
    user->SetPassword(password, password2);
    user->SetCert(cert);
    Prepare(request, user);
    return ResponseSync(request, "CRYPT::SET-USER-RES", kCryptoWaitMs, "request vaultward timeout",
                        error);
}

bool cCryptClient::RemoveUserSync(const std::string& name, std::string& error) {
    if (!IsConnected()) {
        return false;
    }
    fwk::cMsg request("CRYPT::DELETE-USER-REQ");
    // The name travels as a bare string, the type OnDeleteUserSync in cCryptServer looks for.
    Prepare(request, new fwk::s_string(name));
    return ResponseSync(request, "CRYPT::DELETE-USER-RES", kCryptoWaitMs,
                        "request vaultward timeout", error);
}

// Fills the request and leaves waiting and reply handling to CmsSync. The false passed there means
// that a rejection is reported with a fixed text instead of the module's own.
bool cCryptClient::EncryptCmsContentSync(const std::string& algo, std::string opmode,
                                         const fwk::cData& certEncPeer, const fwk::cData& content,
                                         fwk::cData& out, std::string& error) {
    if (!IsConnected()) {
        return false;
    }
    fwk::cMsg request("CRYPT::ENCRYPT-CMS-CONTENT-REQ");
    auto* payload = new secureIO::ccCmsEncrypt();
    payload->SetAlgo(algo);
    payload->SetOpmode(opmode);
    payload->SetCertEncPeer(certEncPeer);
    payload->SetContent(content);
    Prepare(request, payload);
    return CmsSync(request, "CRYPT::ENCRYPT-CMS-CONTENT-ACK", "CRYPT::ENCRYPT-CMS-CONTENT-REJ",
                   false, out, error);
}

// Mirrors EncryptCmsContentSync, but hands over the peer's signing certificate in place of its
// encryption certificate, and passes true so that error receives the text of a rejection.
bool cCryptClient::DecryptCmsContentSync(const std::string& algo, std::string opmode,
                                         const fwk::cData& certSignPeer, const fwk::cData& content,
                                         fwk::cData& out, std::string& error) {
    if (!IsConnected()) {
        return false;
    }
    fwk::cMsg request("CRYPT::DECRYPT-CMS-CONTENT-REQ");
    auto* payload = new secureIO::ccCmsDecrypt();
    payload->SetAlgo(algo);
    payload->SetOpmode(opmode);
    payload->SetCertSignPeer(certSignPeer);
    payload->SetContent(content);
    Prepare(request, payload);
    return CmsSync(request, "CRYPT::DECRYPT-CMS-CONTENT-ACK", "CRYPT::DECRYPT-CMS-CONTENT-REJ",
                   true, out, error);
}

// The two strings are what travels, not the contents of the files. The answer is a ccResponse, and
// a false result may mean a failed check, a timeout or no connection.
bool cCryptClient::UpdateSignaturVerifySync(const std::string& updateFile,
                                            const std::string& signaturFile) {
    if (!IsConnected()) {
        return false;
    }
    fwk::cMsg request("CRYPT::UPDATE-SIGNATUR-VERIFY-REQ");
    Prepare(request, new secureIO::ccUpdateSignaturVerify(updateFile, signaturFile));
    fwk::cMsg reply;
    if (!SendSync(request, reply, kVerifyWaitMs, "CRYPT::UPDATE-SIGNATUR-VERIFY-RES", "", "")) {
        return false;
    }
    const auto* response = reply.GetObject<sysk::ccResponse>();
    return response != nullptr && response->GetSuccess();
}

// Asks the module to check a peer's certificates for a role. The arguments are tested before the
// connection, so an empty or overlong chain is reported even while disconnected. Exactly MaxCerts
// certificates are accepted; one more is refused.
bool cCryptClient::CertificateVerifySync(const std::string& role, const fwk::cData* certs,
                                         unsigned int count, std::string& error) {
    if (count == 0 || certs == nullptr) {
        error = "missing peer certificate";
        return false;
    }
    // A request holds a bounded chain; cutting it short would check another chain.
    if (count > secureIO::ccCertificateVerify::MaxCerts) {
        error = "too many peer certificates";
        return false;
    }
    if (!IsConnected()) {
        return false;
    }
    fwk::cMsg request("CRYPT::CERTIFICATE-VERIFY-REQ");
    auto* payload = new secureIO::ccCertificateVerify();
    payload->SetRole(role);
    // Certificates are added in the caller's order, starting with index 0.
    for (unsigned int i = 0; i < count; ++i) {
        payload->AddCert(certs[i]);
    }
    Prepare(request, payload);
    return ResponseSync(request, "CRYPT::CERTIFICATE-VERIFY-RES", kVerifyWaitMs, "request timeout",
                        error);
}

// Returns the user the module recognised, or null. A non-null result carries a reference the
// caller must release. Once a valid response is in, error holds its indication, whether or not a
// user came with it.
secureIO::ccUser* cCryptClient::AuthorizedUserSync(const std::string& opmode,
                                                   const std::string& name,
                                                   const fwk::cData& identification,
                                                   std::string& error) {
    if (!IsConnected()) {
        return nullptr;
    }
    fwk::cMsg request("CRYPT::USER-AUTHORIZE-REQ");
    auto* payload = new secureIO::ccUserAuthorization();
    payload->SetOpmode(opmode);
    payload->SetName(name);
    payload->SetIdentification(identification);
    Prepare(request, payload);
    fwk::cMsg reply;
    if (!SendSync(request, reply, kVerifyWaitMs, "CRYPT::USER-AUTHORIZE-RES", "", "")) {
        error = "CRYPT::USER-AUTHORIZE-REQ timeout";
        return nullptr;
    }
    const auto* response = reply.GetObject<sysk::ccResponse>();
    if (response == nullptr) {
        return nullptr;
    }
    error = response->GetIndic();
    // The user belongs to the reply, which ends here: the caller gets a reference of
    // its own.
    secureIO::ccUser* user = response->GetObject<secureIO::ccUser>();
    if (user != nullptr) {
        user->AddRef();
    }
    return user;
}

// Non-blocking form of CreateSignedSecurityContextSync. The outcome reaches the owner as
// OnSignedSecurityContext, OnSecurityContextError or OnError.
void cCryptClient::CreateSignedSecurityContext(const std::string& userName,
                                               const std::string& password,
                                               const std::string& role) {
    fwk::cMsg request("CRYPT::CREATE-SIGNED-SECURITY-CONTEXT");
    auto* payload = new secureIO::ccSecurityContext();
    payload->Init(userName, password, role);
    request.AssignObject(payload);
    SendAsync(request);
}

// The tag is the caller's own object for recognising the answer: the server's protocol receives it
// with the request and can pass it to SendWakeUpSignaturVerifed, after which it arrives in the
// owner's callback.
void cCryptClient::WakeUpSignaturVerify(const std::string& methode, const fwk::cData& data,
                                        const fwk::cData& signatur, fwk::cObject* tag) {
    fwk::cMsg request("CRYPT::WAKEUP-SIGNATUR-VERIFY-REQ");
    request.SetTag(tag);
    auto* payload = new secureIO::ccWakeUpSignaturVerify();
    payload->Init(methode, data, signatur);
    request.AssignObject(payload);
    SendAsync(request);
}

// Answered through OnCertificateGenerated, with the tag serving as in WakeUpSignaturVerify.
void cCryptClient::CertificateGenerate(const fwk::cMap<std::string, std::string>& subject,
                                       unsigned int validDays, fwk::cObject* tag) {
    fwk::cMsg request("CRYPT::CERTIFICATE-GENERATE-REQ");
    request.SetTag(tag);
    auto* payload = new secureIO::ccCertificateGenerateReq();
    payload->SetSubject(subject);
    payload->SetValidDays(validDays);
    request.AssignObject(payload);
    SendAsync(request);
}

// Like the other Sm calls, returns true once the request is sent; the CSR follows later in
// OnSmGzCsrGenerated. The caller picks tid and finds it again there, so concurrent requests need
// different ids.
bool cCryptClient::SmGenerateGzCsr(const fwk::s_uuid& tid, const fwk::cData& pacePin,
                                   const fwk::cData& rootCa, const fwk::cData& platformKey,
                                   const fwk::cData& issuer, std::string& error) {
    fwk::cMsg request("CRYPT::SM-GENERATE-GZ-CSR-REQ");
    auto* payload = new secureIO::ccSmGenerateGzCsr();
    payload->SetPacePin(pacePin);
    payload->SetRootCa(rootCa);
    payload->SetPlatformKey(platformKey);
    payload->SetIssuer(issuer);
    // Assigned before SendSm tests the connection, so the payload already has an owner if nothing
    // is sent.
    request.AssignObject(payload);
    return SendSm(request, tid, "send GenerateGzCsr failed", error);
}

// Uses the same payload type as SmImportBzCert; the message name alone tells the server which
// import is meant.
bool cCryptClient::SmImportGzCert(const fwk::s_uuid& tid, const fwk::cData& wanTls,
                                  const fwk::cData& wanSig, const fwk::cData& wanEnc,
                                  std::string& error) {
    fwk::cMsg request("CRYPT::SM-IMPORT-GZ-CERT-REQ");
    auto* payload = new secureIO::ccSmCert();
    payload->SetWanTls(wanTls);
    payload->SetWanSig(wanSig);
    payload->SetWanEnc(wanEnc);
    request.AssignObject(payload);
    return SendSm(request, tid, "send ImportGzCertReq failed", error);
}

bool cCryptClient::SmImportIConfig(const fwk::s_uuid& tid, const std::string& config,
                                   std::string& error) {
    fwk::cMsg request("CRYPT::SM-IMPORT-ICONFIG-REQ");
    request.AssignObject(new fwk::s_string(config));
    return SendSm(request, tid, "send SmImportIConfig failed", error);
}

// Carries no payload, and the server's handler expects none. The challenge arrives in
// OnSmChallengeGenerated.
bool cCryptClient::SmGenerateChallenge(const fwk::s_uuid& tid, std::string& error) {
    fwk::cMsg request("CRYPT::SM-GENERATE-CHALLENGE-REQ");
    return SendSm(request, tid, "send SmGetChallenge failed", error);
}

bool cCryptClient::SmGenerateBzCsr(const fwk::s_uuid& tid, const fwk::cData& data,
                                   std::string& error) {
    fwk::cMsg request("CRYPT::SM-GENERATE-BZ-CSR-REQ");
    // The data goes out as an s_data block, which the server unpacks again before calling its
    // protocol.
    request.AssignObject(new fwk::s_data(data));
    return SendSm(request, tid, "send SmGenerateBzCsr failed", error);
}

bool cCryptClient::SmImportBzCert(const fwk::s_uuid& tid, const fwk::cData& wanTls,
                                  const fwk::cData& wanSig, const fwk::cData& wanEnc,
                                  std::string& error) {
    fwk::cMsg request("CRYPT::SM-IMPORT-BZ-CERT-REQ");
    auto* payload = new secureIO::ccSmCert();
    payload->SetWanTls(wanTls);
    payload->SetWanSig(wanSig);
    payload->SetWanEnc(wanEnc);
    request.AssignObject(payload);
    return SendSm(request, tid, "send ImportBzCertReq failed", error);
}

// Sorts an answer into three cases: a valid context, a context returned together with an error,
// and an error alone. The context still belongs to msg, so an owner that keeps it past the
// callback must take its own reference.
void cCryptClient::OnSignedSecurityContext(fwk::cMsg& msg) {
    secureIO::ccSecurityContext* context = nullptr;
    std::string error;
    if (ProcessSignedSecurityContext(msg, &context, error)) {
        m_protocol->OnSignedSecurityContext(this, context);
    } else if (context != nullptr) {
        m_protocol->OnSecurityContextError(this, context, error);
    } else {
        m_protocol->OnError(this, error);
    }
}

void cCryptClient::OnWakeUpSignaturVerified(fwk::cMsg& msg) {
    const auto* verified = msg.GetObject<fwk::s_bool>();
    // An answer without a verdict is dropped, since passing on a default would look like a real
    // result. cCryptServer refuses to send one for this reason.
    if (verified != nullptr) {
        m_protocol->OnWakeUpSignaturVerified(this, *verified, msg.GetTag());
    }
}

// cCryptServer puts success flag and error text inside the result object and leaves the message's
// own error text empty. An owner should therefore read the outcome from result.
void cCryptClient::OnCertificateGenerated(fwk::cMsg& msg) {
    auto* result = msg.GetObject<secureIO::ccCertificateGenerateRes>();
    if (result != nullptr) {
        m_protocol->OnCertificateGenerated(this, msg.GetTid(), msg.GetTag(), msg.GetErrorText(),
                                           result);
    }
}

// The CSR is passed on unchecked and may be null, or empty when the server rejected the
// parameters. The owner should look at the error text first.
void cCryptClient::OnSmGzCsrGenerated(fwk::cMsg& msg) {
    m_protocol->OnSmGzCsrGenerated(this, msg.GetTid(), msg.GetTag(), msg.GetErrorText(),
                                   msg.GetObject<secureIO::ccSmCsr>());
}

// There is no payload: the error text is the whole outcome.
void cCryptClient::OnSmGzCertImported(fwk::cMsg& msg) {
    m_protocol->OnSmGzCertImported(this, msg.GetTid(), msg.GetTag(), msg.GetErrorText());
}

// When the import failed, cCryptServer removes the list before answering, so the owner gets null
// together with the error text.
void cCryptClient::OnSmIConfigImported(fwk::cMsg& msg) {
    m_protocol->OnSmIConfigImported(this, msg.GetTid(), msg.GetTag(),
                                    msg.GetObject<fwk::s_list_iserialize>(), msg.GetErrorText());
}

void cCryptClient::OnSmChallengeGenerated(fwk::cMsg& msg) {
    auto* challenge = msg.GetObject<fwk::s_data>();
    if (challenge != nullptr) {
        m_protocol->OnSmChallengeGenerated(this, msg.GetTid(), msg.GetTag(), msg.GetErrorText(),
                                           challenge);
    }
}

void cCryptClient::OnSmBzCsrGenerated(fwk::cMsg& msg) {
    m_protocol->OnSmBzCsrGenerated(this, msg.GetTid(), msg.GetTag(), msg.GetErrorText(),
                                   msg.GetObject<secureIO::ccSmCsr>());
}

void cCryptClient::OnSmBzCertImported(fwk::cMsg& msg) {
    m_protocol->OnSmBzCertImported(this, msg.GetTid(), msg.GetTag(), msg.GetErrorText());
}

// Shared by the blocking and the callback path. context must not be null, as it is written first,
// before success is known; that lets a caller see a context that came with an error. The pointer
// is borrowed from answer and ends with it unless a reference is added.
bool cCryptClient::ProcessSignedSecurityContext(fwk::cMsg& answer,
                                                secureIO::ccSecurityContext** context,
                                                std::string& error) {
    *context = answer.GetObject<secureIO::ccSecurityContext>();
    if (!answer.IsSuccessMessage()) {
        error = answer.GetErrorText();
        return false;
    }
    if (*context == nullptr) {
        error = "no security context in message";
        return false;
    }
    error.clear();
    return true;
}

// Waits for an answer that has one name for both outcomes and holds the verdict in a ccResponse.
// Timeout and a wrong payload each set their own text; otherwise error is the module's indication,
// also when the result is true.
bool cCryptClient::ResponseSync(fwk::cMsg& request, const std::string& answerName, unsigned waitMs,
                                const std::string& timeoutText, std::string& error) {
    fwk::cMsg reply;
    if (!SendSync(request, reply, waitMs, answerName, "", "")) {
        error = timeoutText;
        return false;
    }
    const auto* response = reply.GetObject<sysk::ccResponse>();
    if (response == nullptr) {
        error = "invalid response object";
        return false;
    }
    error = response->GetIndic();
    return response->GetSuccess();
}

// Waits for either of two reply names, as CMS results have separate acknowledge and reject
// messages. out is changed only by an acknowledgement with data; an acknowledgement without data
// counts as a failure.
bool cCryptClient::CmsSync(fwk::cMsg& request, const std::string& ackName,
                           const std::string& rejName, bool rejectText, fwk::cData& out,
                           std::string& error) {
    fwk::cMsg reply;
    if (!SendSync(request, reply, kCryptoWaitMs, ackName, rejName, "")) {
        error = "request vaultward timeout";
        return false;
    }
    const auto* data = reply.GetObject<fwk::s_data>();
    if (reply == ackName && data != nullptr) {
        out = data->GetData();
        return true;
    }
    error = rejectText ? reply.GetErrorText() : "request vaultward failed";
    return false;
}

// Without a connection the owner's OnError runs inside this call, before the requesting method
// returns. Owners must be ready for that, for example when they hold a lock.
void cCryptClient::SendAsync(fwk::cMsg& request) {
    if (!IsConnected()) {
        m_protocol->OnError(this, "not connected");
        return;
    }
    Send(request);
}

// Sends an Sm request under the caller's id and reports just whether it went out.
bool cCryptClient::SendSm(fwk::cMsg& request, const fwk::s_uuid& tid, const std::string& sendText,
                          std::string& error) {
    error.clear();
    if (!IsConnected()) {
        error = "crypt not connected";
        return false;
    }
    request.SetTid(tid);
    // The result is read from error: if Send returns 0, error becomes sendText and the return
    // value is false. sendText must therefore not be empty, or a failed send would pass as a
    // success.
    if (Send(request) <= 0) {
        error = sendText;
    }
    return error.empty();
}

} // namespace cryptClient
