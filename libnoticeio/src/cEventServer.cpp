/*
 * Filters the messages of event clients and turns them into calls on the protocol. ProcessMsg
 * checks protocol, channel and security context in that order, then records the message as the one
 * to answer. Connection messages are handled there, requests go through the message map to
 * OnSendEventRequest. One receiver is kept, so an answer sent after a newer message was accepted
 * goes to that newer one.
 */
#include "noticeio/cEventServer.h"

#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "noticeio/ccEvent.h"
#include "secureio/IVerifyContextProtocol.h"
#include "secureio/ccSecurityContext.h"

namespace eventServer {

cEventServer::cEventServer(fwk::cService* service)
    : cMessageSink(service, "event-server-protocol") {
    if (service != nullptr) {
        service->RegisterMessageSink(this);
    }
}

cEventServer::~cEventServer() {
    if (GetService() != nullptr) {
        GetService()->UnRegisterMessageSink(this);
    }
}

void cEventServer::InitMessageMap() {
    AddEntry("EVENT::SEND-EVENT-REQ", &cEventServer::OnSendEventRequest, nullptr);
}

bool cEventServer::InitWithMessage(fwk::cMsg& msg) {
    m_channel.Set(msg.GetChannel());
    SetLastReceiverInfos(msg);
    // The channel has to be bound before this call, since ProcessMsg compares the message's
    // channel with the bound one and would drop a message from a new channel.
    ProcessMsg(msg);
    return true;
}

void cEventServer::SetLastReceiverInfos(fwk::cMsg& msg) {
    m_lastReceiver.Set(msg.GetChannel());
    m_lastTid = msg.GetTid();
}

bool cEventServer::ProcessMsg(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        FWK_TRACE("SYSK", "134", 1, "IEventServerProtocol not implemented", "");
        return false;
    }
    // An unbound stub takes messages from any channel that passes the client name test. Once
    // bound, it refuses the others here, before the verifier is asked.
    if (!AuthorizedChannel(msg, "eventClient") ||
        (m_channel && msg.GetChannel() != m_channel.Get())) {
        return false;
    }
    auto* verifier = dynamic_cast<secureIO::IVerifyContextProtocol*>(GetService());
    if (verifier == nullptr) {
        FWK_TRACE("SYSK", "133", 1, "IVerifyContextProtocol nicht implementiert", "");
        return false;
    }
    std::string error;
    if (!verifier->VerifyContext(msg.GetType(),
                                 msg.GetSecurityContext<secureIO::ccSecurityContext>(), error)) {
        return false;
    }
    // This comes after the checks, so a message refused above does not change the receiver here.
    SetLastReceiverInfos(msg);
    if (msg == "SOCKET::CONNECT") {
        m_protocol->OnConnect(this);
        return true;
    }
    if (msg == "SOCKET::CLOSE") {
        // The channel is forgotten, the stub is not ended: its owner's reference
        // alone decides its life. The owner hears of the close last, since it may
        // release the stub there: nothing of the stub is touched afterwards.
        m_lastReceiver->Close();
        // From here SendEventReceived returns false until another message is accepted.
        m_lastReceiver.Reset();
        m_protocol->OnClose(this);
        return true;
    }
    return ProcessMessageHandlers(msg);
}

void cEventServer::OnSendEventRequest(fwk::cMsg& msg) {
    if (auto* event = msg.GetObject<noticeIO::ccEvent>()) {
        // Reached through ProcessMsg, m_protocol cannot be null, because a stub without one
        // returns before the map is used.
        m_protocol->OnEvent(this, event);
    } else {
        m_protocol->OnError(this, "syntax error while receiving event");
    }
}

bool cEventServer::SendEventReceived(noticeIO::ccEvent* event, const std::string& error) {
    fwk::cMsg answer("EVENT::SEND-EVENT-RES");
    // The answer takes the event before the receiver is checked, so the early return frees it too.
    answer.AssignObject(event);
    if (!m_lastReceiver) {
        return false;
    }
    answer.SetTid(m_lastTid);
    answer.SetErrorText(error);
    return m_lastReceiver->Send(answer) > 0;
}

} // namespace eventServer
