#pragma once

#include <string>

namespace noticeIO {
class ccEvent;
}

namespace eventServer {

class cEventServer;

// Implemented by the event service. It hears only messages whose security context
// the service itself has verified (secureIO::IVerifyContextProtocol).
class IEventServerProtocol {
public:
    // "SOCKET::CONNECT" of the client's connection.
    virtual void OnConnect(cEventServer* server) = 0;
    // "SOCKET::CLOSE" of the client's connection.
    virtual void OnClose(cEventServer* server) = 0;
    // A request the stub cannot read ("syntax error while receiving event").
    virtual void OnError(cEventServer* server, const std::string& text) = 0;
    // "EVENT::SEND-EVENT-REQ": the event belongs to the request and is valid only
    // during the call; a service that keeps it takes its own reference.
    virtual void OnEvent(cEventServer* server, noticeIO::ccEvent* event) = 0;

protected:
    ~IEventServerProtocol() = default;
};

} // namespace eventServer
