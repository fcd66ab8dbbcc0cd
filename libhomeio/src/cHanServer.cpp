/*
 * Receives the HAN requests of connected clients, hands them to the IHanServerProtocol owner and
 * sends back the result. ProcessMsg first filters by protocol and channel, then remembers the
 * channel as the answer target, and only then dispatches to a handler. The handlers call the owner
 * synchronously and answer through SendGenericResponse, so the owner's callback has to return
 * before the client gets its reply.
 */
#include "homeio/cHanServer.h"

#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_string.h"
#include "homeio/ccHanProfile.h"
#include "syskit/ccResponse.h"

namespace homeIO {

// Without a service the stub is not registered as a sink, and messages reach it only by direct
// calls.
cHanServer::cHanServer(fwk::cService* service) : cMessageSink(service, "han-server-protocol") {
    if (service != nullptr) {
        service->RegisterMessageSink(this);
    }
}

cHanServer::~cHanServer() {
    if (GetService() != nullptr) {
        GetService()->UnRegisterMessageSink(this);
    }
}

// The names must match the action plus "-REQ" that cHanClient::Request builds.
void cHanServer::InitMessageMap() {
    AddEntry("HAN::SET-SESSION-REQ", &cHanServer::OnSetSessionSync, nullptr);
    AddEntry("HAN::REMOVE-SESSION-REQ", &cHanServer::OnRemoveSessionSync, nullptr);
    AddEntry("HAN::SESSIONS-HANDED-OVER-REQ", &cHanServer::OnSessionsHandedOverSync, nullptr);
}

// The channel is bound before ProcessMsg runs, so that the message passes the bound-channel test
// there. The result stays true even if ProcessMsg turns the message down.
bool cHanServer::InitWithMessage(fwk::cMsg& msg) {
    m_channel.Set(msg.GetChannel());
    SetLastReceiverInfos(msg);
    ProcessMsg(msg);
    return true;
}

void cHanServer::SetLastReceiverInfos(fwk::cMsg& msg) {
    m_lastReceiver.Set(msg.GetChannel());
}

bool cHanServer::ProcessMsg(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        FWK_TRACE("SYSK", "001", 1, "IHanServerProtocol not implemented", "");
        return false;
    }
    // Bound to channel A, the stub refuses a message from channel B, and answers still go to A.
    // Unbound, m_channel is empty and the second test is skipped.
    if (!AuthorizedChannel(msg, "hanClient") ||
        (m_channel && msg.GetChannel() != m_channel.Get())) {
        return false;
    }
    // This has to come before the dispatch: the handlers answer to this channel, and the close
    // branch below closes it.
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
        m_lastReceiver.Reset();
        m_protocol->OnClose(this);
        return true;
    }
    return ProcessMessageHandlers(msg);
}

// Both paths end in an answer, since the client blocks until one arrives or its time runs out. A
// missing profile leaves result false, and the owner and the client get the same error text.
void cHanServer::OnSetSessionSync(fwk::cMsg& msg) {
    std::string error;
    bool result = false;
    if (auto* profile = msg.GetObject<ccHanProfile>()) {
        result = m_protocol->SetSession(this, msg.GetTid(), profile, error);
    } else {
        error = "invalid profile object";
        m_protocol->OnError(this, error);
    }
    // The request's tid goes back with the answer.
    SendGenericResponse("HAN::SET-SESSION-RES", msg.GetTid(), result, error);
}

// The payload is the bare profile id as a string, not a profile, although the error text is the
// same as for SetSession.
void cHanServer::OnRemoveSessionSync(fwk::cMsg& msg) {
    std::string error;
    bool result = false;
    if (auto* id = msg.GetObject<fwk::s_string>()) {
        result = m_protocol->RemoveSession(this, msg.GetTid(), id->str(), error);
    } else {
        error = "invalid profile object";
        m_protocol->OnError(this, error);
    }
    SendGenericResponse("HAN::REMOVE-SESSION-RES", msg.GetTid(), result, error);
}

void cHanServer::OnSessionsHandedOverSync(fwk::cMsg& msg) {
    m_protocol->OnSessionsHandedOver(this);
    SendGenericResponse("HAN::SESSIONS-HANDED-OVER-RES", msg.GetTid(), true, "");
}

// There is no receiver before the first accepted message or after a close. The code is fixed at 0,
// so success and text alone carry the outcome.
bool cHanServer::SendGenericResponse(const std::string& name, const fwk::s_uuid& tid, bool success,
                                     const std::string& text) {
    if (!m_lastReceiver) {
        return false;
    }
    fwk::cMsg answer(name);
    answer.AssignObject(new sysk::ccResponse(success, 0, text));
    answer.SetTid(tid);
    // A result of zero or below from the channel counts as not sent.
    return m_lastReceiver->Send(answer) > 0;
}

} // namespace homeIO
