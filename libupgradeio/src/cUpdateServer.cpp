/*
 * Serves update requests from one bound channel and sends the answers back on it. InitWithMessage
 * binds the channel, ProcessMsg lets through only messages of that channel, and the message map
 * leads each request to the protocol object. The protocol replies through the Send methods, at
 * once or later, with the request's transaction id. A protocol has to be set before messages come
 * in.
 */
#include "upgradeio/cUpdateServer.h"

#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "syskit/ccResponse.h"

namespace updateServer {

cUpdateServer::cUpdateServer(fwk::cService* service)
    : cMessageSink(service, "updateServerProtocol") {
    if (service != nullptr) {
        service->RegisterMessageSink(this);
    }
}

cUpdateServer::~cUpdateServer() {
    if (GetService() != nullptr) {
        GetService()->UnRegisterMessageSink(this);
    }
}

void cUpdateServer::InitMessageMap() {
    AddEntry("UPDATE::UPDATE-QUERY-SYSTEM-REQ", &cUpdateServer::OnQueryUpdateSystem, nullptr);
    AddEntry("UPDATE::UPDATE-SYSTEM-REQ", &cUpdateServer::OnUpdateSystemRequest, nullptr);
}

// Set comes first, since ProcessMsg compares the message's channel with m_channel. A later call
// binds the stub to the new channel instead of the old one. The result is true even when
// ProcessMsg refuses the message.
bool cUpdateServer::InitWithMessage(fwk::cMsg& msg) {
    m_channel.Set(msg.GetChannel());
    ProcessMsg(msg);
    return true;
}

bool cUpdateServer::ProcessMsg(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        FWK_TRACE("SYSK", "102", 1, "IUpdateServerProtocol not implemented", "");
        return false;
    }
    // m_channel is tested before Get is compared, so an unbound stub refuses every message.
    if (!AuthorizedChannel(msg, GetChannelType()) || !m_channel ||
        msg.GetChannel() != m_channel.Get()) {
        return false;
    }
    return ProcessMessageHandlers(msg);
}

void cUpdateServer::OnQueryUpdateSystem(fwk::cMsg& msg) {
    m_protocol->OnQuerySystem(this, msg.GetTid(), msg.GetObject<fwk::s_map_string_string>());
}

void cUpdateServer::OnUpdateSystemRequest(fwk::cMsg& msg) {
    m_protocol->OnUpdateSystem(this, msg.GetTid(), msg.GetObject<fwk::s_map_string_string>());
}

void cUpdateServer::Answer(const std::string& name, const fwk::s_uuid& tid, bool success,
                           const std::string& reason, fwk::s_map_string_string* result) {
    // The response is built even with no open channel: it takes over the result map, which is then
    // freed with the unsent answer.
    auto* response = new sysk::ccResponse(success, 0, reason);
    response->AssignObject(result);
    fwk::cMsg answer(name);
    answer.SetTid(tid);
    answer.AssignObject(response);
    if (m_channel && m_channel->IsOpen()) {
        m_channel->Send(answer);
    }
}

void cUpdateServer::SendQuerySystemResponse(const fwk::s_uuid& tid, bool success,
                                            const std::string& reason,
                                            fwk::s_map_string_string* result) {
    Answer("UPDATE::UPDATE-QUERY-SYSTEM-RES", tid, success, reason, result);
}

void cUpdateServer::SendUpdateSystemResponse(const fwk::s_uuid& tid, bool success,
                                             const std::string& reason) {
    Answer("UPDATE::UPDATE-SYSTEM-RES", tid, success, reason, nullptr);
}

} // namespace updateServer
