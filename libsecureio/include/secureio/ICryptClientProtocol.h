#pragma once

#include <string>

namespace fwk {
class cObject;
class s_data;
class s_list_iserialize;
class s_uuid;
} // namespace fwk

namespace secureIO {
class ccCertificateGenerateRes;
class ccSecurityContext;
class ccSmCsr;
} // namespace secureIO

namespace cryptClient {

class cCryptClient;

// Implemented by the service that owns a crypto client: the device id that names the
// gateway key files, the connection's coming and going, and the answers to the
// client's asynchronous requests. Objects handed to a slot belong to the answer
// message and live as long as the call; a slot that keeps one takes its own
// reference with AddRef.
class ICryptClientProtocol {
public:
    // The device id; names the gateway key files.
    virtual std::string GetDeviceId() = 0;
    // "CRYPT::ON-CONNECT".
    virtual void OnConnect(cCryptClient* client) = 0;
    // "CRYPT::ON-CLOSE".
    virtual void OnClose(cCryptClient* client) = 0;
    // An asynchronous request found the client "not connected", or a signed-context
    // answer carried no context.
    virtual void OnError(cCryptClient* client, const std::string& error) = 0;
    // A signed-context answer with an error text and a context.
    virtual void OnSecurityContextError(cCryptClient* client, secureIO::ccSecurityContext* context,
                                        const std::string& error) = 0;
    // "CRYPT::SIGNED-SECURITY-CONTEXT" without error text, with a context.
    virtual void OnSignedSecurityContext(cCryptClient* client,
                                         secureIO::ccSecurityContext* context) = 0;
    // "CRYPT::WAKEUP-SIGNATUR-VERIFY-ACK"; `tag` is the request's.
    virtual void OnWakeUpSignaturVerified(cCryptClient* client, bool verified,
                                          fwk::cObject* tag) = 0;
    // "CRYPT::CERTIFICATE-GENERATE-ACK"; `tag` is the request's.
    virtual void OnCertificateGenerated(cCryptClient* client, const fwk::s_uuid& tid,
                                        fwk::cObject* tag, const std::string& error,
                                        secureIO::ccCertificateGenerateRes* result) = 0;
    // "CRYPT::SM-GENERATE-GZ-CSR-ACK"; `csr` may be null.
    virtual void OnSmGzCsrGenerated(cCryptClient* client, const fwk::s_uuid& tid, fwk::cObject* tag,
                                    const std::string& error, secureIO::ccSmCsr* csr) = 0;
    // "CRYPT::SM-IMPORT-GZ-CERT-ACK".
    virtual void OnSmGzCertImported(cCryptClient* client, const fwk::s_uuid& tid, fwk::cObject* tag,
                                    const std::string& error) = 0;
    // "CRYPT::SM-IMPORT-ICONFIG-ACK"; `list` may be null.
    virtual void OnSmIConfigImported(cCryptClient* client, const fwk::s_uuid& tid,
                                     fwk::cObject* tag, fwk::s_list_iserialize* list,
                                     const std::string& error) = 0;
    // "CRYPT::SM-GENERATE-CHALLENGE-ACK" with its challenge.
    virtual void OnSmChallengeGenerated(cCryptClient* client, const fwk::s_uuid& tid,
                                        fwk::cObject* tag, const std::string& error,
                                        fwk::s_data* challenge) = 0;
    // "CRYPT::SM-GENERATE-BZ-CSR-ACK"; `csr` may be null.
    virtual void OnSmBzCsrGenerated(cCryptClient* client, const fwk::s_uuid& tid, fwk::cObject* tag,
                                    const std::string& error, secureIO::ccSmCsr* csr) = 0;
    // "CRYPT::SM-IMPORT-BZ-CERT-ACK".
    virtual void OnSmBzCertImported(cCryptClient* client, const fwk::s_uuid& tid, fwk::cObject* tag,
                                    const std::string& error) = 0;

protected:
    ~ICryptClientProtocol() = default;
};

} // namespace cryptClient
