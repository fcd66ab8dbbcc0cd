#include "cEventdService.h"

#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/sysk.h"

namespace eventd {

cEventdService::cEventdService() {
    m_users.Load(fwk::fwkProperties().GetStringForKey("eventd.users",
                                                      sysk::GetSystemDir(2) + "/event-users"));
}

void cEventdService::InitMessageMap() {
    AddEntry("_DEFAULT_", &cEventdService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CONNECT", &cEventdService::OnSocketConnect, nullptr);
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
    if (!m_users.Verify(context, err)) {
        FWK_TRACE("EVENTD", "010", 1, what + " refused: " + err,
                  context != nullptr ? context->ToString("SI") : "");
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
    server->SendEventReceived(nullptr, text);
}

void cEventdService::OnEvent(eventServer::cEventServer* server, noticeIO::ccEvent* event) {
    if (m_events.size() == kEventsKept) {
        m_events.pop_front();
    }
    m_events.push_back(*event);
    FWK_TRACE("EVENTD", "002", 0, "event kept", event->ToString("SI"));
    event->AddRef();
    server->SendEventReceived(event, "");
}

} // namespace eventd
