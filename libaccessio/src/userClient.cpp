/*
 * Turns typed access requests into named messages and brings the answers back to the client's
 * owner. An asynchronous request leaves through RequestAsync with the caller's transaction id; its
 * answer later enters DispatchMessage, is routed by the message map and reaches the owner's
 * callback through Deliver. A synchronous request goes through RequestSync, which waits for the
 * named answer and copies it into the caller's response. The owner must set a protocol before
 * messages are dispatched, or they are traced and refused.
 */
#include "accessio/userClient.h"

#include "accessio/RoleAddChangeRequest.h"
#include "accessio/RoleAddChangeResponse.h"
#include "accessio/RoleDeleteRequest.h"
#include "accessio/RoleDeleteResponse.h"
#include "accessio/RoleValidateRequest.h"
#include "accessio/RoleValidateResponse.h"
#include "accessio/UserAddChangeRequest.h"
#include "accessio/UserAddChangeResponse.h"
#include "accessio/UserDeleteRequest.h"
#include "accessio/UserDeleteResponse.h"
#include "accessio/UserInfoRequest.h"
#include "accessio/UserInfoResponse.h"
#include "accessio/UserValidatePasswordRequest.h"
#include "accessio/UserValidatePasswordResponse.h"
#include "accessio/UserValidateRequest.h"
#include "accessio/UserValidateResponse.h"

#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"

namespace userClient {

namespace {
// Used when the property "keyward.sap" is not set.
const char* const kDefaultSap = "127.0.0.1:3522";
// The base class receives these two names in the constructor, and DispatchMessage compares
// incoming messages with them, so both uses must share the constants.
const char* const kConnectMsg = "KEYWARD::ON-CONNECT";
const char* const kCloseMsg = "KEYWARD::ON-CLOSE";
} // namespace

using namespace accessIO;

cUserClient::cUserClient(fwk::cService* service)
    : cServiceClient(service, "userClient", kDefaultSap, kConnectMsg, kCloseMsg) {
    // The property is read once, at construction; changing it afterwards does not redirect this
    // client.
    SetSap(fwk::fwkProperties().GetStringForKey("keyward.sap", kDefaultSap));
    service->RegisterMessageSink(this);
}

cUserClient::~cUserClient() {
    // Undoes the registration made in the constructor, so the service keeps no pointer to a
    // destroyed client. The service must therefore outlive the client.
    GetService()->UnRegisterMessageSink(this);
}

// Only answers are mapped. Connect and close are handled in DispatchMessage, before the map is
// consulted.
void cUserClient::InitMessageMap() {
    AddEntry(msgName_RoleAddChangeResponse, &cUserClient::OnRoleAddChangeResponse, nullptr);
    AddEntry(msgName_RoleDeleteResponse, &cUserClient::OnRoleDeleteResponse, nullptr);
    AddEntry(msgName_RoleValidateResponse, &cUserClient::OnRoleValidateResponse, nullptr);
    AddEntry(msgName_UserAddChangeResponse, &cUserClient::OnUserAddChangeResponse, nullptr);
    AddEntry(msgName_UserDeleteResponse, &cUserClient::OnUserDeleteResponse, nullptr);
    AddEntry(msgName_UserInfoResponse, &cUserClient::OnUserInfoResponse, nullptr);
    AddEntry(msgName_UserValidateResponse, &cUserClient::OnUserValidateResponse, nullptr);
    AddEntry(msgName_UserValidatePasswordResponse, &cUserClient::OnUserValidatePasswordResponse,
             nullptr);
}

bool cUserClient::DispatchMessage(fwk::cMsg& msg) {
    // Deliver calls through m_protocol without a test of its own, so this check has to come before
    // any handler runs.
    if (m_protocol == nullptr) {
        FWK_TRACE("SYSK", "106", 1, "IUserClientProtocol not implemented", "");
        return false;
    }
    if (msg == kConnectMsg) {
        m_protocol->OnConnect(this);
    } else if (msg == kCloseMsg) {
        m_protocol->OnClose(this);
    }
    // Connect and close messages go on to the map as well, and the return value is the map's
    // result, not a sign that the owner was told.
    return ProcessMessageHandlers(msg);
}

// The request is handed to the message, which releases it, so callers pass a heap object and must
// not delete it. A null request is sent as a message without payload. True means the message was
// sent, not that it was answered; the answer comes back later with the same tid.
bool cUserClient::RequestAsync(const char* name, const fwk::s_uuid& tid, fwk::ISerialize* request) {
    fwk::cMsg msg(name);
    msg.SetTid(tid);
    msg.AssignObject(request);
    return Send(msg) > 0;
}

// Blocks until the message called answerName arrives or kSyncTimeoutMs runs out. No transaction id
// is set here, so the answer's name is what ties it to the request. The response is written only
// on success; on each failure it keeps what the caller had in it.
template <typename Response>
bool cUserClient::RequestSync(const char* name, const char* answerName, fwk::ISerialize* request,
                              Response& response) {
    fwk::cMsg msg(name);
    msg.AssignObject(request);
    fwk::cMsg reply;
    if (!cServiceClient::SendSync(msg, reply, kSyncTimeoutMs, answerName)) {
        return false;
    }
    // The result is null when the reply has no payload or one of another class.
    const auto* answer = reply.GetObject<Response>();
    if (answer == nullptr) {
        return false;
    }
    // The payload belongs to the local reply and goes with it, so the caller gets a copy.
    response = *answer;
    return true;
}

// Response is deduced from the callback's signature, so choosing the callback also fixes the class
// the payload must have. A missing payload or one of another class is traced and dropped, and the
// owner hears nothing of that answer.
template <typename Response>
void cUserClient::Deliver(fwk::cMsg& msg,
                          void (IUserClientProtocol::*callback)(cUserClient*, const fwk::s_uuid&,
                                                                Response*)) {
    auto* answer = msg.GetObject<Response>();
    if (answer == nullptr) {
        FWK_TRACE("SERVICE", "500", 1, "invalid response", "");
        return;
    }
    // The answer stays the message's: it is released with the message, not here.
    (m_protocol->*callback)(this, msg.GetTid(), answer);
}

// The asynchronous senders differ only in message name and payload type. The tid passed in comes
// back with the answer, which lets the owner match several open requests.
bool cUserClient::SendRoleAddChangeRequestAsync(const fwk::s_uuid& tid,
                                                ccRoleAddChangeRequest* request) {
    return RequestAsync(msgName_RoleAddChangeRequest, tid, request);
}
bool cUserClient::SendRoleDeleteRequestAsync(const fwk::s_uuid& tid, ccRoleDeleteRequest* request) {
    return RequestAsync(msgName_RoleDeleteRequest, tid, request);
}
bool cUserClient::SendRoleValidateRequestAsync(const fwk::s_uuid& tid,
                                               ccRoleValidateRequest* request) {
    return RequestAsync(msgName_RoleValidateRequest, tid, request);
}
bool cUserClient::SendUserAddChangeRequestAsync(const fwk::s_uuid& tid,
                                                ccUserAddChangeRequest* request) {
    return RequestAsync(msgName_UserAddChangeRequest, tid, request);
}
bool cUserClient::SendUserDeleteRequestAsync(const fwk::s_uuid& tid, ccUserDeleteRequest* request) {
    return RequestAsync(msgName_UserDeleteRequest, tid, request);
}
bool cUserClient::SendUserInfoRequestAsync(const fwk::s_uuid& tid, ccUserInfoRequest* request) {
    return RequestAsync(msgName_UserInfoRequest, tid, request);
}
bool cUserClient::SendUserValidateRequestAsync(const fwk::s_uuid& tid,
                                               ccUserValidateRequest* request) {
    return RequestAsync(msgName_UserValidateRequest, tid, request);
}
bool cUserClient::SendUserValidatePasswordRequestAsync(const fwk::s_uuid& tid,
                                                       ccUserValidatePasswordRequest* request) {
    return RequestAsync(msgName_UserValidatePasswordRequest, tid, request);
}

// Each synchronous sender pairs a request name with the answer name the server uses for it. A
// wrong pair would wait for a message the server does not send in reply.
bool cUserClient::SendRoleAddChangeRequestSync(ccRoleAddChangeRequest* request,
                                               ccRoleAddChangeResponse& response) {
    return RequestSync(msgName_RoleAddChangeRequest, msgName_RoleAddChangeResponse, request,
                       response);
}
bool cUserClient::SendRoleDeleteRequestSync(ccRoleDeleteRequest* request,
                                            ccRoleDeleteResponse& response) {
    return RequestSync(msgName_RoleDeleteRequest, msgName_RoleDeleteResponse, request, response);
}
bool cUserClient::SendRoleValidateRequestSync(ccRoleValidateRequest* request,
                                              ccRoleValidateResponse& response) {
    return RequestSync(msgName_RoleValidateRequest, msgName_RoleValidateResponse, request,
                       response);
}
bool cUserClient::SendUserAddChangeRequestSync(ccUserAddChangeRequest* request,
                                               ccUserAddChangeResponse& response) {
    return RequestSync(msgName_UserAddChangeRequest, msgName_UserAddChangeResponse, request,
                       response);
}
bool cUserClient::SendUserDeleteRequestSync(ccUserDeleteRequest* request,
                                            ccUserDeleteResponse& response) {
    return RequestSync(msgName_UserDeleteRequest, msgName_UserDeleteResponse, request, response);
}
bool cUserClient::SendUserInfoRequestSync(ccUserInfoRequest* request,
                                          ccUserInfoResponse& response) {
    return RequestSync(msgName_UserInfoRequest, msgName_UserInfoResponse, request, response);
}
bool cUserClient::SendUserValidateRequestSync(ccUserValidateRequest* request,
                                              ccUserValidateResponse& response) {
    return RequestSync(msgName_UserValidateRequest, msgName_UserValidateResponse, request,
                       response);
}
bool cUserClient::SendUserValidatePasswordRequestSync(ccUserValidatePasswordRequest* request,
                                                      ccUserValidatePasswordResponse& response) {
    return RequestSync(msgName_UserValidatePasswordRequest, msgName_UserValidatePasswordResponse,
                       request, response);
}

// Fetches the user's data synchronously and picks one right from it, so the call blocks like any
// synchronous request. The return value says whether the question could be answered, not whether
// the right is granted: a user without the right gives true with granted set to NotGranted. On
// false, error holds the cause and granted is left as it was. The tid is not used.
bool cUserClient::CheckUserRight(const fwk::s_uuid& /*tid*/, const std::string& userName,
                                 const RightIdEnum& right, UserRightRightEnum& granted,
                                 std::string& error) {
    error.clear();
    // Ownership passes to the message inside RequestSync, so no path here deletes the request.
    auto* request = new ccUserInfoRequest();
    request->setUserName(userName);
    ccUserInfoResponse response;
    if (!SendUserInfoRequestSync(request, response)) {
        error = "cUserClient::CheckUserRight SendUserInfoRequestSync failed";
        return false;
    }
    // The exists flag is tested before the user's rights are read, so an unknown user is reported
    // as an error instead of as a refused right.
    if (!response.getUserExists()) {
        error = "User " + userName + " does not exist.";
        return false;
    }
    granted = response.getUser().GetUserRight(right).GetGranted();
    return true;
}

// The message map calls these handlers with an untyped message; naming the matching callback lets
// Deliver work out the payload class to ask for.
void cUserClient::OnRoleAddChangeResponse(fwk::cMsg& msg) {
    Deliver(msg, &IUserClientProtocol::OnRoleAddChangeResponse);
}
void cUserClient::OnRoleDeleteResponse(fwk::cMsg& msg) {
    Deliver(msg, &IUserClientProtocol::OnRoleDeleteResponse);
}
void cUserClient::OnRoleValidateResponse(fwk::cMsg& msg) {
    Deliver(msg, &IUserClientProtocol::OnRoleValidateResponse);
}
void cUserClient::OnUserAddChangeResponse(fwk::cMsg& msg) {
    Deliver(msg, &IUserClientProtocol::OnUserAddChangeResponse);
}
void cUserClient::OnUserDeleteResponse(fwk::cMsg& msg) {
    Deliver(msg, &IUserClientProtocol::OnUserDeleteResponse);
}
void cUserClient::OnUserInfoResponse(fwk::cMsg& msg) {
    Deliver(msg, &IUserClientProtocol::OnUserInfoResponse);
}
void cUserClient::OnUserValidateResponse(fwk::cMsg& msg) {
    Deliver(msg, &IUserClientProtocol::OnUserValidateResponse);
}
void cUserClient::OnUserValidatePasswordResponse(fwk::cMsg& msg) {
    Deliver(msg, &IUserClientProtocol::OnUserValidatePasswordResponse);
}

} // namespace userClient
