#pragma once

namespace homeIO {

class cHanClient;

// Implemented by the service that owns a HAN-session client; the client finds it
// on its service when it is built.
class IHanClientProtocol {
public:
    // "HOMEIO::ON-CONNECT": the client reached the HAN service.
    virtual void OnConnect(cHanClient* client) = 0;
    // "HOMEIO::ON-CLOSE": the connection was lost.
    virtual void OnClose(cHanClient* client) = 0;

protected:
    ~IHanClientProtocol() = default;
};

} // namespace homeIO
