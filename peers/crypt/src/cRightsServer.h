#pragma once

#include "secureio/cCryptServer.h"

#include <string>

namespace cryptd {

// The crypto stub as the crypto service binds it to one client. It serves a client of
// every kind the box has (the client name given at its hello says which), and each
// request only when that kind may ask for it: the table of rights in the source is
// the one place that says which kind may do what. A refused request is answered at
// once, as that operation reports a failure, with "not permitted", and traced at level
// 1 so that it is audited; a "CRYPT::" request the table does not know is refused the
// same way, without answer.
class cRightsServer : public cryptServer::cCryptServer {
public:
    explicit cRightsServer(fwk::cService* service);

    // True for the client name of a kind the service serves.
    static bool IsServedKind(const std::string& clientName);

    bool ProcessMsg(fwk::cMsg& message) override;
    // Any served kind passes where the stub asks for a "cryptClient".
    bool AuthorizedChannel(fwk::cMsg& message, const std::string& clientName) override;
};

} // namespace cryptd
