#pragma once

#include "cAccessStore.h"

#include "accessio/IUserServerProtocol.h"
#include "accessio/userServer.h"
#include "fwk/cScmService.h"
#include "peers/cAuditTrail.h"

namespace keyward {

// The access service stand-in: one stub serves every access client, the processor
// host's "userClient", the only kind that may ask for users and roles; a request of any
// other kind is refused and audited. Roles and users live in the access store,
// passwords only as salted slow hashes.
class cKeywardService : public fwk::cScmService, public userServer::IUserServerProtocol {
public:
    // `iterations`: the work factor of the password hashes it makes.
    cKeywardService(cAccessStore& store, int iterations);
    ~cKeywardService() override;

    void InitMessageMap() override;

    void OnRoleAddChangeRequest(accessIO::ccRoleAddChangeRequest* request,
                                accessIO::ccRoleAddChangeResponse* response) override;
    void OnRoleDeleteRequest(accessIO::ccRoleDeleteRequest* request,
                             accessIO::ccRoleDeleteResponse* response) override;
    void OnRoleValidateRequest(accessIO::ccRoleValidateRequest* request,
                               accessIO::ccRoleValidateResponse* response) override;
    void OnUserAddChangeRequest(accessIO::ccUserAddChangeRequest* request,
                                accessIO::ccUserAddChangeResponse* response) override;
    void OnUserDeleteRequest(accessIO::ccUserDeleteRequest* request,
                             accessIO::ccUserDeleteResponse* response) override;
    void OnUserInfoRequest(accessIO::ccUserInfoRequest* request,
                           accessIO::ccUserInfoResponse* response) override;
    void OnUserValidateRequest(accessIO::ccUserValidateRequest* request,
                               accessIO::ccUserValidateResponse* response) override;
    void OnUserValidatePasswordRequest(accessIO::ccUserValidatePasswordRequest* request,
                                       accessIO::ccUserValidatePasswordResponse* response) override;

private:
    // A request no stub took: one of a client kind the service does not serve.
    void OnUnserved(fwk::cMsg& msg);

    cAccessStore& m_store;
    int m_iterations;
    userServer::cUserServer* m_stub;
    peers::cAuditTrail m_audit;
};

} // namespace keyward
