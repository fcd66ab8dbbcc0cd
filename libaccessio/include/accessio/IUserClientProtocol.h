#pragma once

#include "fwk/s_uuid.h"

namespace accessIO {
class ccRoleAddChangeResponse;
class ccRoleDeleteResponse;
class ccRoleValidateResponse;
class ccUserAddChangeResponse;
class ccUserDeleteResponse;
class ccUserInfoResponse;
class ccUserValidateResponse;
class ccUserValidatePasswordResponse;
} // namespace accessIO

namespace userClient {

class cUserClient;

// Implemented by the owner of an access client. Each answer comes with the
// transaction id its request was sent with; the answer is borrowed from its message
// for the call: an owner that keeps it takes a reference of its own.
class IUserClientProtocol {
public:
    virtual ~IUserClientProtocol() = default;
    // "KEYWARD::ON-CONNECT": the connection to the access service is up.
    virtual void OnConnect(cUserClient* client) = 0;
    // "KEYWARD::ON-CLOSE": the connection is lost.
    virtual void OnClose(cUserClient* client) = 0;
    // "KEYWARD::ON-ROLE-INFO-RES".
    virtual void OnRoleAddChangeResponse(cUserClient* client, const fwk::s_uuid& tid,
                                         accessIO::ccRoleAddChangeResponse* response) = 0;
    // "KEYWARD::ON-ROLE-DELETE-RES".
    virtual void OnRoleDeleteResponse(cUserClient* client, const fwk::s_uuid& tid,
                                      accessIO::ccRoleDeleteResponse* response) = 0;
    // "KEYWARD::ON-ROLE-VALIDATE-RES".
    virtual void OnRoleValidateResponse(cUserClient* client, const fwk::s_uuid& tid,
                                        accessIO::ccRoleValidateResponse* response) = 0;
    // "KEYWARD::ON-USER-ADD-CHANGE-RES".
    virtual void OnUserAddChangeResponse(cUserClient* client, const fwk::s_uuid& tid,
                                         accessIO::ccUserAddChangeResponse* response) = 0;
    // "KEYWARD::ON-USER-DELETE-RES".
    virtual void OnUserDeleteResponse(cUserClient* client, const fwk::s_uuid& tid,
                                      accessIO::ccUserDeleteResponse* response) = 0;
    // "KEYWARD::ON-USER-INFO-RES".
    virtual void OnUserInfoResponse(cUserClient* client, const fwk::s_uuid& tid,
                                    accessIO::ccUserInfoResponse* response) = 0;
    // "KEYWARD::ON-USER-VALIDATE-RES".
    virtual void OnUserValidateResponse(cUserClient* client, const fwk::s_uuid& tid,
                                        accessIO::ccUserValidateResponse* response) = 0;
    // "KEYWARD::ON-USER-VALIDATE-PASSWORD-RES".
    virtual void
    OnUserValidatePasswordResponse(cUserClient* client, const fwk::s_uuid& tid,
                                   accessIO::ccUserValidatePasswordResponse* response) = 0;
};

} // namespace userClient
