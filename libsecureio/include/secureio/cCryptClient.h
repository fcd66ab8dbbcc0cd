#pragma once

#include "secureio/ICryptClient.h"
#include "secureio/ICryptClientProtocol.h"
#include "secureio/cLocalCrypto.h"

#include "fwk/cData.h"
#include "fwk/cMap.h"
#include "fwk/cServiceClient.h"

#include <string>

namespace fwk {
class cObject;
class cService;
class s_uuid;
} // namespace fwk

namespace secureIO {
class ccSecurityContext;
class ccUser;
} // namespace secureIO

namespace cryptClient {

// The client names by which the box's crypto clients tell the crypto service what
// kind of client they are; it serves each kind only the operations that kind needs.
// The HAN manager's is the plain "cryptClient".
inline const char* const kHanManagerClient = "cryptClient";
// The processor host: user checks and the security module.
inline const char* const kResourceClient = "cryptClient-resources";
// Services that check the security contexts of their requests (log, event).
inline const char* const kContextClient = "cryptClient-context";
// The access side: the user store.
inline const char* const kUserStoreClient = "cryptClient-users";
// The update service: update signatures.
inline const char* const kUpdateClient = "cryptClient-update";

// The bus client of the crypto service ("cryptClient", access point from the
// property "crypt.sap", default "127.0.0.1:3504"). Its owning service implements
// ICryptClientProtocol; the client stops the process when it does not. Synchronous
// operations block the owner's loop until the answer or their wait ends; the others
// answer later through the owner's protocol. The local key, signature and AES
// operations come from cLocalCrypto, with the key files named by the owner's device
// id.
class cCryptClient : public fwk::cServiceClient, public cLocalCrypto, public ICryptClient {
public:
    // How long an update-file, chain or user check may block the owner's loop.
    static constexpr unsigned kVerifyWaitMs = 10000;

    // `clientName`: the kind of client it says it is at its hello (one of the k...Client
    // names above).
    explicit cCryptClient(fwk::cService* service,
                          const std::string& clientName = kHanManagerClient);
    ~cCryptClient() override;

    void InitMessageMap() override;
    // Traces the connection's coming and going.
    void OnConnect() override;
    void OnClose() override;
    // "CRYPT::ON-CONNECT" and "CRYPT::ON-CLOSE" go to the owner, the rest to the
    // message map.
    bool DispatchMessage(fwk::cMsg& msg) override;

    // "CRYPT::CREATE-SIGNED-SECURITY-CONTEXT", 3000 ms. `*context` receives the
    // answer's context (or null) with a reference of the caller's own, which the
    // caller releases; it is not written without an answer. Failures: "not connected",
    // "timeout", the answer's error text, "no security context in message".
    bool CreateSignedSecurityContextSync(const std::string& userName, const std::string& password,
                                         const std::string& role,
                                         secureIO::ccSecurityContext** context,
                                         std::string& error) override;
    // "CRYPT::RANDOM-NUMBER-REQ", 8000 ms. True only with exactly `count` bytes, which
    // replace `out`; otherwise `out` is untouched.
    bool GetRandomNumberSync(fwk::cData& out, unsigned short count) override;
    // "CRYPT::SIGN-HASH-REQ", 8000 ms. True with the signature from an ACK; otherwise
    // `signature` is untouched.
    bool SignHashSync(const std::string& opmode, const fwk::cData& hash,
                      fwk::cData& signature) override;
    // "CRYPT::SET-USER-REQ", 8000 ms; the role goes in upper case. The answer's
    // success and indication; "invalid response object", "request vaultward timeout";
    // not connected: false, `error` untouched.
    bool SetUserSync(const std::string& name, const std::string& role, const std::string& password,
                     const std::string& password2, const fwk::cData& cert, std::string& error);
    // "CRYPT::DELETE-USER-REQ", 8000 ms; outcomes as SetUserSync.
    bool RemoveUserSync(const std::string& name, std::string& error);
    // "CRYPT::ENCRYPT-CMS-CONTENT-REQ", 8000 ms. `out` receives the ACK's bytes;
    // "request vaultward failed", "request vaultward timeout"; not connected: false,
    // `error` untouched.
    bool EncryptCmsContentSync(const std::string& algo, std::string opmode,
                               const fwk::cData& certEncPeer, const fwk::cData& content,
                               fwk::cData& out, std::string& error);
    // "CRYPT::DECRYPT-CMS-CONTENT-REQ", 8000 ms; as EncryptCmsContentSync, but a
    // reject gives its own error text.
    bool DecryptCmsContentSync(const std::string& algo, std::string opmode,
                               const fwk::cData& certSignPeer, const fwk::cData& content,
                               fwk::cData& out, std::string& error);
    // "CRYPT::UPDATE-SIGNATUR-VERIFY-REQ", 10000 ms; the answer's success, false for
    // anything else.
    bool UpdateSignaturVerifySync(const std::string& updateFile, const std::string& signaturFile);
    // "CRYPT::CERTIFICATE-VERIFY-REQ", 10000 ms, with `count` certificates from
    // `certs`. Refused before anything else: "missing peer certificate" (none),
    // "too many peer certificates" (more than a request holds). Then as SetUserSync,
    // with "request timeout".
    bool CertificateVerifySync(const std::string& role, const fwk::cData* certs, unsigned int count,
                               std::string& error) override;
    // "CRYPT::USER-AUTHORIZE-REQ", 10000 ms. The user the answer carries, with a
    // reference of the caller's own, which the caller releases; null otherwise.
    // `error` becomes the answer's indication; "CRYPT::USER-AUTHORIZE-REQ timeout";
    // not connected or no response in the answer: `error` untouched.
    secureIO::ccUser* AuthorizedUserSync(const std::string& opmode, const std::string& name,
                                         const fwk::cData& identification,
                                         std::string& error) override;

    // Asynchronous requests: not connected, the owner's OnError gets "not connected"
    // and nothing is sent. "CRYPT::CREATE-SIGNED-SECURITY-CONTEXT"; the answer comes
    // to OnSignedSecurityContext, OnSecurityContextError or OnError.
    void CreateSignedSecurityContext(const std::string& userName, const std::string& password,
                                     const std::string& role);
    // "CRYPT::WAKEUP-SIGNATUR-VERIFY-REQ"; the answer comes to OnWakeUpSignaturVerified
    // with `tag`.
    void WakeUpSignaturVerify(const std::string& methode, const fwk::cData& data,
                              const fwk::cData& signatur, fwk::cObject* tag);
    // "CRYPT::CERTIFICATE-GENERATE-REQ"; the answer comes to OnCertificateGenerated
    // with `tag`.
    void CertificateGenerate(const fwk::cMap<std::string, std::string>& subject,
                             unsigned int validDays, fwk::cObject* tag);

    // Security-module requests with the caller's transaction id. True when the request
    // left; otherwise "crypt not connected" or the operation's send text. The answers
    // come to the owner's OnSm... slots with that id.
    // "CRYPT::SM-GENERATE-GZ-CSR-REQ"; "send GenerateGzCsr failed".
    bool SmGenerateGzCsr(const fwk::s_uuid& tid, const fwk::cData& pacePin,
                         const fwk::cData& rootCa, const fwk::cData& platformKey,
                         const fwk::cData& issuer, std::string& error);
    // "CRYPT::SM-IMPORT-GZ-CERT-REQ"; "send ImportGzCertReq failed".
    bool SmImportGzCert(const fwk::s_uuid& tid, const fwk::cData& wanTls, const fwk::cData& wanSig,
                        const fwk::cData& wanEnc, std::string& error);
    // "CRYPT::SM-IMPORT-ICONFIG-REQ"; "send SmImportIConfig failed".
    bool SmImportIConfig(const fwk::s_uuid& tid, const std::string& config, std::string& error);
    // "CRYPT::SM-GENERATE-CHALLENGE-REQ"; "send SmGetChallenge failed".
    bool SmGenerateChallenge(const fwk::s_uuid& tid, std::string& error);
    // "CRYPT::SM-GENERATE-BZ-CSR-REQ"; "send SmGenerateBzCsr failed".
    bool SmGenerateBzCsr(const fwk::s_uuid& tid, const fwk::cData& data, std::string& error);
    // "CRYPT::SM-IMPORT-BZ-CERT-REQ"; "send ImportBzCertReq failed".
    bool SmImportBzCert(const fwk::s_uuid& tid, const fwk::cData& wanTls, const fwk::cData& wanSig,
                        const fwk::cData& wanEnc, std::string& error);

private:
    // Answer handlers.
    void OnSignedSecurityContext(fwk::cMsg& msg);
    void OnWakeUpSignaturVerified(fwk::cMsg& msg);
    void OnCertificateGenerated(fwk::cMsg& msg);
    void OnSmGzCsrGenerated(fwk::cMsg& msg);
    void OnSmGzCertImported(fwk::cMsg& msg);
    void OnSmIConfigImported(fwk::cMsg& msg);
    void OnSmChallengeGenerated(fwk::cMsg& msg);
    void OnSmBzCsrGenerated(fwk::cMsg& msg);
    void OnSmBzCertImported(fwk::cMsg& msg);

    // `*context` = the answer's context (borrowed from it) or null; true when the
    // answer has no error text and a context.
    static bool ProcessSignedSecurityContext(fwk::cMsg& answer,
                                             secureIO::ccSecurityContext** context,
                                             std::string& error);
    // The outcome shared by the requests answered with a sysk::ccResponse.
    bool ResponseSync(fwk::cMsg& request, const std::string& answerName, unsigned waitMs,
                      const std::string& timeoutText, std::string& error);
    bool CmsSync(fwk::cMsg& request, const std::string& ackName, const std::string& rejName,
                 bool rejectText, fwk::cData& out, std::string& error);
    // Sends an asynchronous request, or tells the owner "not connected".
    void SendAsync(fwk::cMsg& request);
    bool SendSm(fwk::cMsg& request, const fwk::s_uuid& tid, const std::string& sendText,
                std::string& error);

    ICryptClientProtocol* m_protocol;
};

} // namespace cryptClient
