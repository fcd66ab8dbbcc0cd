/*
 * Serves event clients: a connection message opens a stub, an event arriving on it is copied into
 * a bounded queue and sent back as its own answer, and a closed stub is retired. VerifyContext is
 * the gate for what arrives, and a message it refuses over its context leaves a trace entry.
 */
#include "cEventdService.h"

#include "fwk/cTracepoint.h"

namespace eventd {

cEventdService::cEventdService() {
    StartContextCheck(this);
}

void cEventdService::InitMessageMap() {
    AddEntry("_DEFAULT_", &cEventdService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CONNECT", &cEventdService::OnSocketConnect, nullptr);
}

void cEventdService::OnRunLevel(int level, bool /*preStatus*/, const std::string& /*argument*/) {
    ConfirmRunLevel(level);
}

void cEventdService::OnSocketConnect(fwk::cMsg& msg) {
    m_stubs.Open(this, this, "eventClient", msg);
}

bool cEventdService::VerifyContext(const std::string& what, secureIO::ccSecurityContext* context,
                                   std::string& err) {
    // A connection opening or closing carries no context.
    if (what == "SOCKET::CONNECT" || what == "SOCKET::CLOSE") {
        return true;
    }
    if (!CheckContext(context, err)) {
        FWK_TRACE("EVENTD", "010", 1, what + " refused: " + err, "");
        return false;
    }
    return true;
}

void cEventdService::OnConnect(eventServer::cEventServer* /*server*/) {
    FWK_TRACE("EVENTD", "001", 0, "client connected", "");
}

void cEventdService::OnClose(eventServer::cEventServer* server) {
    m_stubs.Retire(server);
}

void cEventdService::OnError(eventServer::cEventServer* server, const std::string& text) {
    // A null event marks an answer that carries only an error text.
    server->SendEventReceived(nullptr, text);
}

void cEventdService::OnEvent(eventServer::cEventServer* server, noticeIO::ccEvent* event) {
    // At 1000 kept events the oldest goes before the new one is added, so the 1001st pushes out
    // the first and the queue stays at 1000.
    if (m_events.size() == kEventsKept) {
        m_events.pop_front();
    }
    m_events.push_back(*event);
    FWK_TRACE("EVENTD", "002", 0, "event kept", event->ToString("SI"));
    event->AddRef();
    server->SendEventReceived(event, "");
}

} // namespace eventd
