/*
 * Receives access requests, lets the owner's protocol carry them out and sends the answer back on
 * the channel the request came from. ProcessMsg is the gate: it needs a protocol and an authorised
 * channel before the message map may pick a handler. Each handler names its answer and protocol
 * operation, and Serve does the rest, copying the request's transaction id so that the client can
 * match the answer.
 */
#include "accessio/userServer.h"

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

#include "fwk/cChannel.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"

namespace userServer {

using namespace accessIO;

cUserServer::cUserServer(fwk::cService* service) : cMessageSink(service, "user-server-protocol") {
    service->RegisterMessageSink(this);
}

cUserServer::~cUserServer() {
    // Ends the registration made in the constructor, so the service must still exist when the stub
    // is destroyed.
    GetService()->UnRegisterMessageSink(this);
}

// The channel is stored before the same message is processed as an ordinary request. The result of
// ProcessMsg is not passed on: true is returned even if the message was refused.
bool cUserServer::InitWithMessage(fwk::cMsg& msg) {
    m_channel.Set(msg.GetChannel());
    ProcessMsg(msg);
    return true;
}

// Only requests are mapped; the answer names are used by the handlers when they reply.
void cUserServer::InitMessageMap() {
    AddEntry(msgName_RoleAddChangeRequest, &cUserServer::OnRoleAddChangeRequest, nullptr);
    AddEntry(msgName_RoleDeleteRequest, &cUserServer::OnRoleDeleteRequest, nullptr);
    AddEntry(msgName_RoleValidateRequest, &cUserServer::OnRoleValidateRequest, nullptr);
    AddEntry(msgName_UserAddChangeRequest, &cUserServer::OnUserAddChangeRequest, nullptr);
    AddEntry(msgName_UserDeleteRequest, &cUserServer::OnUserDeleteRequest, nullptr);
    AddEntry(msgName_UserInfoRequest, &cUserServer::OnUserInfoRequest, nullptr);
    AddEntry(msgName_UserValidateRequest, &cUserServer::OnUserValidateRequest, nullptr);
    AddEntry(msgName_UserValidatePasswordRequest, &cUserServer::OnUserValidatePasswordRequest,
             nullptr);
}

bool cUserServer::ProcessMsg(fwk::cMsg& msg) {
    // Serve calls through m_protocol without testing it, so the check must stay ahead of the
    // handlers.
    if (m_protocol == nullptr) {
        FWK_TRACE("SYSK", "160", 1, "IUserServerProtocol not implemented", "");
        return false;
    }
    // A message from a channel that is not authorised is declined with false and gets no answer,
    // and the owner is not told.
    if (!AuthorizedChannel(msg, GetChannelType())) {
        return false;
    }
    // Holds the tid of the latest message that passed both checks. Serve takes the tid from the
    // message itself.
    m_tid = msg.GetTid();
    return ProcessMessageHandlers(msg);
}

// The operation runs to completion before the answer is sent, so the owner must fill in the
// response during the call. Its request pointer is null if the message has no payload or one of
// another class; the owner has to expect that, and an answer still goes out.
template <typename Request, typename Response>
void cUserServer::Serve(fwk::cMsg& msg, const char* answerName,
                        void (IUserServerProtocol::*operation)(Request*, Response*)) {
    fwk::cMsg answer(answerName);
    answer.SetTid(msg.GetTid());
    // Allocated on the heap because the answer message takes it over. Anything the operation does
    // not set goes out with its default value.
    auto* response = new Response();
    (m_protocol->*operation)(msg.GetObject<Request>(), response);
    answer.AssignObject(response);
    // Without a channel there is nowhere to reply; the operation has run, but its answer is
    // dropped.
    if (fwk::cChannel* channel = msg.GetChannel()) {
        channel->Send(answer);
    }
}

// The operation's signature fixes both payload types for Serve. The answer name must be the one
// the client has mapped, or listed in its synchronous sender, for the same request.
void cUserServer::OnRoleAddChangeRequest(fwk::cMsg& msg) {
    Serve(msg, msgName_RoleAddChangeResponse, &IUserServerProtocol::OnRoleAddChangeRequest);
}
void cUserServer::OnRoleDeleteRequest(fwk::cMsg& msg) {
    Serve(msg, msgName_RoleDeleteResponse, &IUserServerProtocol::OnRoleDeleteRequest);
}
void cUserServer::OnRoleValidateRequest(fwk::cMsg& msg) {
    Serve(msg, msgName_RoleValidateResponse, &IUserServerProtocol::OnRoleValidateRequest);
}
void cUserServer::OnUserAddChangeRequest(fwk::cMsg& msg) {
    Serve(msg, msgName_UserAddChangeResponse, &IUserServerProtocol::OnUserAddChangeRequest);
}
void cUserServer::OnUserDeleteRequest(fwk::cMsg& msg) {
    Serve(msg, msgName_UserDeleteResponse, &IUserServerProtocol::OnUserDeleteRequest);
}
void cUserServer::OnUserInfoRequest(fwk::cMsg& msg) {
    Serve(msg, msgName_UserInfoResponse, &IUserServerProtocol::OnUserInfoRequest);
}
void cUserServer::OnUserValidateRequest(fwk::cMsg& msg) {
    Serve(msg, msgName_UserValidateResponse, &IUserServerProtocol::OnUserValidateRequest);
}
void cUserServer::OnUserValidatePasswordRequest(fwk::cMsg& msg) {
    Serve(msg, msgName_UserValidatePasswordResponse,
          &IUserServerProtocol::OnUserValidatePasswordRequest);
}

} // namespace userServer
