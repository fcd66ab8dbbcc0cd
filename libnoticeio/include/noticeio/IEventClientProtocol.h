#pragma once

#include <string>

namespace noticeIO {
class ccEvent;
}

namespace eventClient {

class cEventClient;

// Implemented by the service that owns an event client; the client looks for it on
// that service whenever a message arrives.
class IEventClientProtocol {
public:
    // "EVENT::ON-CONNECT": the client reached the event service.
    virtual void OnConnect(cEventClient* client) = 0;
    // "EVENT::ON-CLOSE": the connection was lost.
    virtual void OnClose(cEventClient* client) = 0;
    // "EVENT::SEND-EVENT-RES": the event the service answered with (null when none;
    // it belongs to the answer and is valid only during the call) and its error text.
    virtual void OnSendEventResponse(cEventClient* client, noticeIO::ccEvent* event,
                                     const std::string& error) = 0;

protected:
    ~IEventClientProtocol() = default;
};

} // namespace eventClient
