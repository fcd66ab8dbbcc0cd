#pragma once

#include "fwk/cRef.h"
#include "fwk/cServiceClient.h"
#include "noticeio/IEventClientProtocol.h"
#include "secureio/ccSecurityContext.h"

namespace eventClient {

// The client of the event service: client name "eventClient", access point from the
// property "event.sap" (default "127.0.0.1:3502"). Its events carry the security
// context it keeps, which the event service verifies before it accepts an event.
class cEventClient : public fwk::cServiceClient {
public:
    explicit cEventClient(fwk::cService* service);
    ~cEventClient() override;

    // Keeps the context (or none) for the events sent from now on; the client takes
    // its own reference and the caller keeps its own.
    void SetSecurityContext(secureIO::ccSecurityContext* context);
    // "EVENT::SEND-EVENT-REQ". Takes the caller's reference on the event, which is
    // freed with the message whether or not it was sent. True when it was queued;
    // false for a null event.
    bool SendEvent(noticeIO::ccEvent* event);

    void OnConnect() override;
    void OnClose() override;
    bool DispatchMessage(fwk::cMsg& msg) override;

private:
    fwk::cRef<secureIO::ccSecurityContext> m_context;
};

} // namespace eventClient
