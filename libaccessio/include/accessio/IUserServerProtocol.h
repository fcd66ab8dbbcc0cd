#pragma once

namespace accessIO {
class ccRoleAddChangeRequest;
class ccRoleAddChangeResponse;
class ccRoleDeleteRequest;
class ccRoleDeleteResponse;
class ccRoleValidateRequest;
class ccRoleValidateResponse;
class ccUserAddChangeRequest;
class ccUserAddChangeResponse;
class ccUserDeleteRequest;
class ccUserDeleteResponse;
class ccUserInfoRequest;
class ccUserInfoResponse;
class ccUserValidateRequest;
class ccUserValidateResponse;
class ccUserValidatePasswordRequest;
class ccUserValidatePasswordResponse;
} // namespace accessIO

namespace userServer {

// Implemented by the access service. Each operation gets the request (borrowed from
// its message; null when the message carried no payload of its class, which the
// service treats as invalid) and a fresh answer to fill in, which the stub sends
// back whatever the service did with it.
class IUserServerProtocol {
public:
    virtual ~IUserServerProtocol() = default;
    virtual void OnRoleAddChangeRequest(accessIO::ccRoleAddChangeRequest* request,
                                        accessIO::ccRoleAddChangeResponse* response) = 0;
    virtual void OnRoleDeleteRequest(accessIO::ccRoleDeleteRequest* request,
                                     accessIO::ccRoleDeleteResponse* response) = 0;
    virtual void OnRoleValidateRequest(accessIO::ccRoleValidateRequest* request,
                                       accessIO::ccRoleValidateResponse* response) = 0;
    virtual void OnUserAddChangeRequest(accessIO::ccUserAddChangeRequest* request,
                                        accessIO::ccUserAddChangeResponse* response) = 0;
    virtual void OnUserDeleteRequest(accessIO::ccUserDeleteRequest* request,
                                     accessIO::ccUserDeleteResponse* response) = 0;
    virtual void OnUserInfoRequest(accessIO::ccUserInfoRequest* request,
                                   accessIO::ccUserInfoResponse* response) = 0;
    virtual void OnUserValidateRequest(accessIO::ccUserValidateRequest* request,
                                       accessIO::ccUserValidateResponse* response) = 0;
    virtual void
    OnUserValidatePasswordRequest(accessIO::ccUserValidatePasswordRequest* request,
                                  accessIO::ccUserValidatePasswordResponse* response) = 0;
};

} // namespace userServer
