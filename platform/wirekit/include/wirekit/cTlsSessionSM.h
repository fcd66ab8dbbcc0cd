#pragma once

#include "fwk/cTlsSession.h"

#include <memory>
#include <string>

struct gnutls_session_int;

namespace protocols {

class cSharedCredentials;

// The box's TLS layer on GnuTLS: TLS 1.2 with ECDHE-ECDSA-AES256-SHA384 on
// secp256r1 and nothing else, whatever priority text the parameters carry. Both
// sides present the chain of the credentials file, sign through
// ITlsProtocol::SignHash (the private key stays with the crypto service) and hand
// the peer's chain to ITlsProtocol::ReleaseSecurityContext; a server always asks
// for and requires a client certificate. Renegotiation is refused.
class cTlsSessionSM : public fwk::cTlsSession {
public:
    static constexpr const char* kPriority = "NONE:+VERS-TLS1.2:+CTYPE-X.509:+CURVE-SECP256R1:+ECDHE-ECDSA:"
                                             "+AES-256-CBC:+SHA384:+COMP-NULL:+SIGN-ECDSA-SHA256:%SAFE_RENEGOTIATION";
    // GnuTLS logs key material above this level.
    static constexpr unsigned char kMaxLogLevel = 3;

    // The factory for fwk::cTlsSession::Params.
    static fwk::cTlsSession* TlsSessionFactory(int fd, bool server, const Params& params, std::string& error);

    ~cTlsSessionSM() override;

    void SetProtocol(fwk::ITlsProtocol* protocol) override { m_protocol = protocol; }
    long Handshake(std::string& error) override;
    long Read(void* buffer, std::size_t size, std::string& error) override;
    long Write(const void* buffer, std::size_t size, std::string& error) override;
    bool WantsWrite() const override;
    bool HasPending() const override;
    void Bye() override;

private:
    cTlsSessionSM(bool server, const Params& params);
    bool Init(int fd, std::string& error);

    friend struct cTlsCallbacks;
    friend class cSharedCredentials;

    bool m_server;
    Params m_params;
    fwk::ITlsProtocol* m_protocol = nullptr;
    gnutls_session_int* m_session = nullptr;
    std::shared_ptr<cSharedCredentials> m_credentials;
    std::string m_authError; // why the peer check refused, for the handshake's error
    bool m_randomSet = false;
    bool m_sendPending = false;
};

} // namespace protocols
