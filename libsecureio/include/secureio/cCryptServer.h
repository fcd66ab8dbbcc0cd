#pragma once

#include "secureio/ICryptServerProtocol.h"

#include "fwk/IGarbageCollectable.h"
#include "fwk/cData.h"
#include "fwk/cMessageSink.h"
#include "fwk/s_uuid.h"

#include <string>

namespace fwk {
class cChannel;
class cObject;
class s_bool;
class s_data;
class s_list_iserialize;
} // namespace fwk

namespace secureIO {
class ccSmCsr;
} // namespace secureIO

namespace cryptServer {

// The crypto service's end of the "CRYPT::" requests ("crypt-server-protocol"). It
// serves the one channel it is bound to, and only while a "cryptClient" is at its
// other end; every request becomes one call of the service's ICryptServerProtocol.
// Every answer goes out on the bound channel: at once for the requests answered with
// a sysk::ccResponse, through the Send... operations for the others.
class cCryptServer : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    explicit cCryptServer(fwk::cService* service);
    ~cCryptServer() override;
    cCryptServer(const cCryptServer&) = delete;
    cCryptServer& operator=(const cCryptServer&) = delete;

    void SetProtocol(ICryptServerProtocol* protocol) { m_protocol = protocol; }
    // Binds the stub to the message's channel (in place of any earlier one), then
    // handles the message. Always true.
    bool InitWithMessage(fwk::cMsg& message);
    // The client name whose channels the stub serves.
    static std::string GetChannelType() { return "cryptClient"; }
    // The bound channel; null until bound.
    fwk::cChannel* GetChannel() const { return m_channel; }

    void InitMessageMap() override;
    // Handles a request from the bound channel of a "cryptClient"; anything else is
    // left alone (false).
    bool ProcessMsg(fwk::cMsg& message) override;

    // Answers. Each sends one message on the bound channel and is true when it was
    // sent; the message takes the object passed in (it ends with the message, sent or
    // not), so the caller neither uses nor releases it afterwards.
    // "CRYPT::SIGNED-SECURITY-CONTEXT" with the transaction id of the last request.
    bool SendSignedSecurityContext(secureIO::ccSecurityContext* context, const std::string& error);
    // "CRYPT::WAKEUP-SIGNATUR-VERIFY-ACK"; nothing is sent without a result.
    bool SendWakeUpSignaturVerifed(fwk::s_bool* result, const fwk::s_uuid& tid, fwk::cObject* tag);
    // "CRYPT::RANDOM-NUMBER-ACK" with the data, "CRYPT::RANDOM-NUMBER-REJ" without.
    bool SendRandomNumber(fwk::s_data* data, const fwk::s_uuid& tid, fwk::cObject* tag);
    // "CRYPT::SIGN-HASH-ACK" with the signature, "CRYPT::SIGN-HASH-REJ" without.
    bool SendHashSignature(fwk::s_data* signature, const fwk::s_uuid& tid, fwk::cObject* tag,
                           const std::string& error);
    // "CRYPT::ENCRYPT-CMS-CONTENT-ACK" with the data, "-REJ" without.
    bool SendEncryptCmsContent(fwk::s_data* data, const std::string& error, const fwk::s_uuid& tid,
                               fwk::cObject* tag);
    // "CRYPT::DECRYPT-CMS-CONTENT-ACK" with the data, "-REJ" without.
    bool SendDecryptCmsContent(fwk::s_data* data, const std::string& error, const fwk::s_uuid& tid,
                               fwk::cObject* tag);
    // "CRYPT::CERTIFICATE-GENERATE-ACK"; the outcome travels in the payload.
    bool SendCertificateGenerated(const fwk::s_uuid& tid, fwk::cObject* tag, bool success,
                                  const fwk::cData& cert, const fwk::cData& privKey,
                                  const fwk::cData& smgwCert, const std::string& error);
    // "CRYPT::SM-GENERATE-GZ-CSR-ACK".
    bool SendSmGzCsrGenerated(const fwk::s_uuid& tid, const std::string& error,
                              secureIO::ccSmCsr* csr);
    bool SendSmGzCsrGenerated(const fwk::s_uuid& tid, const std::string& error,
                              const fwk::cData& wanTls, const fwk::cData& wanSig,
                              const fwk::cData& wanEnc, const fwk::cData& container);
    // "CRYPT::SM-IMPORT-GZ-CERT-ACK".
    bool SendSmGzCertImported(const fwk::s_uuid& tid, const std::string& error);
    // "CRYPT::SM-IMPORT-ICONFIG-ACK"; the list goes only with an empty error, else it
    // is released.
    bool SendSmIConfigImported(const fwk::s_uuid& tid, fwk::s_list_iserialize* list,
                               const std::string& error);
    // "CRYPT::SM-GENERATE-CHALLENGE-ACK"; nothing is sent without a challenge.
    bool SendSmChallenageGenerated(fwk::s_data* challenge, const fwk::s_uuid& tid,
                                   fwk::cObject* tag);
    // "CRYPT::SM-GENERATE-BZ-CSR-ACK".
    bool SendSmBzCsrGenerated(const fwk::s_uuid& tid, const std::string& error,
                              secureIO::ccSmCsr* csr);
    bool SendSmBzCsrGenerated(const fwk::s_uuid& tid, const std::string& error,
                              const fwk::cData& wanTls, const fwk::cData& wanSig,
                              const fwk::cData& wanEnc, const fwk::cData& container);
    // "CRYPT::SM-IMPORT-BZ-CERT-ACK".
    bool SendSmBzCertImported(const fwk::s_uuid& tid, const std::string& error);

private:
    void OnCreateSignedSecurityContext(fwk::cMsg& msg);
    void OnWakeUpSignaturVerified(fwk::cMsg& msg);
    void OnGetRandomNumber(fwk::cMsg& msg);
    void OnSignHash(fwk::cMsg& msg);
    void OnSetUserSync(fwk::cMsg& msg);
    void OnDeleteUserSync(fwk::cMsg& msg);
    void OnEncryptCmsContentSync(fwk::cMsg& msg);
    void OnDecryptCmsContentSync(fwk::cMsg& msg);
    void OnUpdateSignaturVerifiedSync(fwk::cMsg& msg);
    void OnCertificateVerifySync(fwk::cMsg& msg);
    void OnCertificateGenerate(fwk::cMsg& msg);
    void OnSmGenerateGzCsr(fwk::cMsg& msg);
    void OnSmImportGzCert(fwk::cMsg& msg);
    void OnSmImportIConfig(fwk::cMsg& msg);
    void OnSmGenerateChallenge(fwk::cMsg& msg);
    void OnSmGenerateBzCsr(fwk::cMsg& msg);
    void OnSmImportBzCert(fwk::cMsg& msg);
    void OnAuthorizedUserSync(fwk::cMsg& msg);

    // Answers a request at once with a sysk::ccResponse sharing `object`.
    void SendResponse(const fwk::cMsg& request, const std::string& name, bool success,
                      const std::string& indication, fwk::ISerialize* object = nullptr);
    // One answer: the message's name, transaction id, tag, error text and payload
    // (taken by the message).
    bool SendAnswer(const std::string& name, const fwk::s_uuid& tid, fwk::cObject* tag,
                    const std::string& error, fwk::ISerialize* payload);
    // The ACK with data, or the REJ without.
    bool SendData(const std::string& ackName, const std::string& rejName, fwk::s_data* data,
                  const fwk::s_uuid& tid, fwk::cObject* tag, const std::string& error);
    static secureIO::ccSmCsr* NewCsr(const fwk::cData& wanTls, const fwk::cData& wanSig,
                                     const fwk::cData& wanEnc, const fwk::cData& container);

    ICryptServerProtocol* m_protocol = nullptr;
    // Held with a reference of the stub's own while bound.
    fwk::cChannel* m_channel = nullptr;
    fwk::s_uuid m_lastTid;
};

} // namespace cryptServer
