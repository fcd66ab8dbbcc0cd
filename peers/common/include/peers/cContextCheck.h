#pragma once

#include "secureio/ICryptClientProtocol.h"

#include <memory>
#include <string>

namespace cryptClient {
class cCryptClient;
}

namespace fwk {
class cScmService;
}

namespace secureIO {
class ccSecurityContext;
}

namespace peers {

// Checks the security contexts a stand-in service receives with the crypto service,
// the box's one store of users and roles: a context passes when its user, password and
// role are those of a user there. It asks as a client of the context-checking kind,
// which may only have users checked. The context's own "authenticated" flag counts for
// nothing: anyone can set it. A service that checks contexts derives from this class
// (its crypto client needs the owning service to take the client's calls), calls
// StartContextCheck once it is constructed and lets ConfirmRunLevel confirm its run
// levels: the level kCryptLevel only once the crypto service is reached, so the box
// reaches its run level only when contexts can be checked.
class cContextCheck : public cryptClient::ICryptClientProtocol {
public:
    cContextCheck();
    virtual ~cContextCheck();

    // The run level from which a service of the box reaches the crypto service.
    static constexpr int kCryptLevel = 5;

    // Connects to the crypto service ("crypt.sap") and keeps the connection.
    void StartContextCheck(fwk::cScmService* service);
    // Confirms a run level to the manager, kCryptLevel once the crypto service is
    // reached (if it never is, the manager reports the level not confirmed).
    void ConfirmRunLevel(int level);
    // False with "security context missing", "access denied" or, when the crypto
    // service is not reached within the user check's wait (cCryptClient::kVerifyWaitMs)
    // or does not answer in it, secureIO::kCryptNotReachable; why is traced.
    bool CheckContext(const secureIO::ccSecurityContext* context, std::string& error);

    // The client makes no asynchronous request, so nothing arrives here.
    std::string GetDeviceId() override;
    void OnConnect(cryptClient::cCryptClient* client) override;
    void OnClose(cryptClient::cCryptClient* client) override;
    void OnError(cryptClient::cCryptClient* client, const std::string& error) override;
    void OnSecurityContextError(cryptClient::cCryptClient* client,
                                secureIO::ccSecurityContext* context,
                                const std::string& error) override;
    void OnSignedSecurityContext(cryptClient::cCryptClient* client,
                                 secureIO::ccSecurityContext* context) override;
    void OnWakeUpSignaturVerified(cryptClient::cCryptClient* client, bool verified,
                                  fwk::cObject* tag) override;
    void OnCertificateGenerated(cryptClient::cCryptClient* client, const fwk::s_uuid& tid,
                                fwk::cObject* tag, const std::string& error,
                                secureIO::ccCertificateGenerateRes* result) override;
    void OnSmGzCsrGenerated(cryptClient::cCryptClient* client, const fwk::s_uuid& tid,
                            fwk::cObject* tag, const std::string& error,
                            secureIO::ccSmCsr* csr) override;
    void OnSmGzCertImported(cryptClient::cCryptClient* client, const fwk::s_uuid& tid,
                            fwk::cObject* tag, const std::string& error) override;
    void OnSmIConfigImported(cryptClient::cCryptClient* client, const fwk::s_uuid& tid,
                             fwk::cObject* tag, fwk::s_list_iserialize* list,
                             const std::string& error) override;
    void OnSmChallengeGenerated(cryptClient::cCryptClient* client, const fwk::s_uuid& tid,
                                fwk::cObject* tag, const std::string& error,
                                fwk::s_data* challenge) override;
    void OnSmBzCsrGenerated(cryptClient::cCryptClient* client, const fwk::s_uuid& tid,
                            fwk::cObject* tag, const std::string& error,
                            secureIO::ccSmCsr* csr) override;
    void OnSmBzCertImported(cryptClient::cCryptClient* client, const fwk::s_uuid& tid,
                            fwk::cObject* tag, const std::string& error) override;

private:
    fwk::cScmService* m_service = nullptr;
    std::unique_ptr<cryptClient::cCryptClient> m_crypt;
    int m_pendingLevel = 0; // confirmed once the crypto service is reached
};

} // namespace peers
