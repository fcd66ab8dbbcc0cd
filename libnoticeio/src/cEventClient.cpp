/*
 * Links an owning service to the event service, sending its events and handing it the answers.
 * SendEvent packs an event and the kept security context into one request; what comes back enters
 * DispatchMessage, which looks up the owner's interface and passes connection messages and answers
 * on to it. The client is a message sink of its service from construction to destruction.
 */
#include "noticeio/cEventClient.h"

#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "noticeio/ccEvent.h"

namespace eventClient {

namespace {
const char* const kDefaultSap = "127.0.0.1:3502";
} // namespace

cEventClient::cEventClient(fwk::cService* service)
    : cServiceClient(service, "eventClient", kDefaultSap, "EVENT::ON-CONNECT", "EVENT::ON-CLOSE") {
    // The property is read once, here: changing it later does not move this client, only SetSap
    // does.
    SetSap(fwk::fwkProperties().GetStringForKey("event.sap", kDefaultSap));
    if (service != nullptr) {
        service->RegisterMessageSink(this);
    }
}

cEventClient::~cEventClient() {
    if (GetService() != nullptr) {
        GetService()->UnRegisterMessageSink(this);
    }
}

void cEventClient::OnConnect() {
    FWK_TRACE("SYSK", "140", 0, "eventClient connected", "");
}

void cEventClient::OnClose() {
    FWK_TRACE("SYSK", "141", 0, "eventClient closed", "");
}

bool cEventClient::DispatchMessage(fwk::cMsg& msg) {
    // A cross-cast from the service to its second base, so no setter is needed. A null service
    // also gives null and ends in the trace below.
    auto* protocol = dynamic_cast<IEventClientProtocol*>(GetService());
    if (protocol == nullptr) {
        FWK_TRACE("SYSK", "142", 1, "IEventClientProtocol not implemented", "");
        return false;
    }
    if (msg == "EVENT::ON-CONNECT") {
        protocol->OnConnect(this);
        return true;
    }
    if (msg == "EVENT::ON-CLOSE") {
        protocol->OnClose(this);
        return true;
    }
    if (msg == "EVENT::SEND-EVENT-RES") {
        protocol->OnSendEventResponse(this, msg.GetObject<noticeIO::ccEvent>(), msg.GetErrorText());
        return true;
    }
    return false;
}

void cEventClient::SetSecurityContext(secureIO::ccSecurityContext* context) {
    m_context.Set(context);
    if (context != nullptr) {
        FWK_TRACE("SYSK", "143", 0, "eventClient set security context = " + context->ToString(""),
                  "");
    } else {
        FWK_TRACE("SYSK", "144", 0, "eventClient remove security context", "");
    }
}

bool cEventClient::SendEvent(noticeIO::ccEvent* event) {
    if (event == nullptr) {
        return false;
    }
    FWK_TRACE("SYSK", "145", 0,
              "eventClient send event=" + event->ToString("") +
                  ", sc=" + (m_context ? m_context->ToString("") : std::string("no sc")),
              "");
    fwk::cMsg request("EVENT::SEND-EVENT-REQ");
    request.AssignObject(event);
    // The event service lets an event in only with a context it can verify.
    if (m_context) {
        // The request takes over the reference it is given, while m_context has to keep its own
        // for later events, so each request gets an extra one.
        m_context->AddRef();
        request.AssignSecurityContext(m_context.Get());
    }
    // Only a positive result counts as queued; zero and negative results both become false.
    return Send(request) > 0;
}

} // namespace eventClient
