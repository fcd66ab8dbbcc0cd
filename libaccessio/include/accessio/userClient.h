#pragma once

#include "accessio/IUserClientProtocol.h"
#include "accessio/accessio.h"

#include "fwk/cServiceClient.h"

#include <string>

namespace fwk {
class ISerialize;
}

namespace accessIO {
class ccRoleAddChangeRequest;
class ccRoleDeleteRequest;
class ccRoleValidateRequest;
class ccUserAddChangeRequest;
class ccUserDeleteRequest;
class ccUserInfoRequest;
class ccUserValidateRequest;
class ccUserValidatePasswordRequest;
} // namespace accessIO

namespace userClient {

// The bus client of the access service ("userClient", access point from the property
// "keyward.sap", default "127.0.0.1:3522"). The owner sets its protocol, then starts
// it. Every request passes to its message: the caller makes it with new and neither
// uses nor releases it afterwards.
class cUserClient : public fwk::cServiceClient {
public:
    // How long a synchronous request blocks the owner's loop for its answer.
    static constexpr unsigned kSyncTimeoutMs = 3000;

    explicit cUserClient(fwk::cService* service);
    ~cUserClient() override;

    void SetProtocol(IUserClientProtocol* protocol) { m_protocol = protocol; }

    // Asynchronous requests, sent with the caller's transaction id: true when the
    // message left. The answer comes to the protocol's On<X>Response with that id.
    // "KEYWARD::ON-ROLE-INFO-REQ".
    bool SendRoleAddChangeRequestAsync(const fwk::s_uuid& tid,
                                       accessIO::ccRoleAddChangeRequest* request);
    // "KEYWARD::ON-ROLE-DELETE-REQ".
    bool SendRoleDeleteRequestAsync(const fwk::s_uuid& tid, accessIO::ccRoleDeleteRequest* request);
    // "KEYWARD::ON-ROLE-VALIDATE-REQ".
    bool SendRoleValidateRequestAsync(const fwk::s_uuid& tid,
                                      accessIO::ccRoleValidateRequest* request);
    // "KEYWARD::ON-USER-ADD-CHANGE-REQ".
    bool SendUserAddChangeRequestAsync(const fwk::s_uuid& tid,
                                       accessIO::ccUserAddChangeRequest* request);
    // "KEYWARD::ON-USER-DELETE-REQ".
    bool SendUserDeleteRequestAsync(const fwk::s_uuid& tid, accessIO::ccUserDeleteRequest* request);
    // "KEYWARD::ON-USER-INFO-REQ".
    bool SendUserInfoRequestAsync(const fwk::s_uuid& tid, accessIO::ccUserInfoRequest* request);
    // "KEYWARD::ON-USER-VALIDATE-REQ".
    bool SendUserValidateRequestAsync(const fwk::s_uuid& tid,
                                      accessIO::ccUserValidateRequest* request);
    // "KEYWARD::ON-USER-VALIDATE-PASSWORD-REQ".
    bool SendUserValidatePasswordRequestAsync(const fwk::s_uuid& tid,
                                              accessIO::ccUserValidatePasswordRequest* request);

    // Synchronous requests: each blocks the loop up to 3000 ms for its answer. True
    // with the answer copied into `response`; false, `response` untouched, when the
    // request could not be sent, no answer came in time or it carried no answer.
    bool SendRoleAddChangeRequestSync(accessIO::ccRoleAddChangeRequest* request,
                                      accessIO::ccRoleAddChangeResponse& response);
    bool SendRoleDeleteRequestSync(accessIO::ccRoleDeleteRequest* request,
                                   accessIO::ccRoleDeleteResponse& response);
    bool SendRoleValidateRequestSync(accessIO::ccRoleValidateRequest* request,
                                     accessIO::ccRoleValidateResponse& response);
    bool SendUserAddChangeRequestSync(accessIO::ccUserAddChangeRequest* request,
                                      accessIO::ccUserAddChangeResponse& response);
    bool SendUserDeleteRequestSync(accessIO::ccUserDeleteRequest* request,
                                   accessIO::ccUserDeleteResponse& response);
    bool SendUserInfoRequestSync(accessIO::ccUserInfoRequest* request,
                                 accessIO::ccUserInfoResponse& response);
    bool SendUserValidateRequestSync(accessIO::ccUserValidateRequest* request,
                                     accessIO::ccUserValidateResponse& response);
    bool SendUserValidatePasswordRequestSync(accessIO::ccUserValidatePasswordRequest* request,
                                             accessIO::ccUserValidatePasswordResponse& response);

    // Whether the user's own right `right` (0 to 2) is granted, asked of the service
    // with a user info request (3000 ms); the role's rights are not consulted. False,
    // `granted` untouched, with "cUserClient::CheckUserRight SendUserInfoRequestSync
    // failed" or "User <name> does not exist.".
    bool CheckUserRight(const fwk::s_uuid& tid, const std::string& userName,
                        const accessIO::RightIdEnum& right, accessIO::UserRightRightEnum& granted,
                        std::string& error);

    void InitMessageMap() override;
    // Without a protocol every message is traced and dropped; otherwise the connect
    // and close messages reach OnConnect and OnClose, then all go to the message map.
    bool DispatchMessage(fwk::cMsg& msg) override;

    // Answer handlers, reached through the message map.
    void OnRoleAddChangeResponse(fwk::cMsg& msg);
    void OnRoleDeleteResponse(fwk::cMsg& msg);
    void OnRoleValidateResponse(fwk::cMsg& msg);
    void OnUserAddChangeResponse(fwk::cMsg& msg);
    void OnUserDeleteResponse(fwk::cMsg& msg);
    void OnUserInfoResponse(fwk::cMsg& msg);
    void OnUserValidateResponse(fwk::cMsg& msg);
    void OnUserValidatePasswordResponse(fwk::cMsg& msg);

private:
    bool RequestAsync(const char* name, const fwk::s_uuid& tid, fwk::ISerialize* request);
    template <typename Response>
    bool RequestSync(const char* name, const char* answerName, fwk::ISerialize* request,
                     Response& response);
    template <typename Response>
    void Deliver(fwk::cMsg& msg,
                 void (IUserClientProtocol::*callback)(cUserClient*, const fwk::s_uuid&,
                                                       Response*));

    IUserClientProtocol* m_protocol = nullptr;
};

} // namespace userClient
