#pragma once

#include "fwk/s_map_string_string.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_uuid.h"

#include <string>

namespace linkClient {

class cLinkClient;

// Implemented by the owner of a network client. The references handed in point
// into the notice's payload and are valid only during the call.
class ILinkClientProtocol {
public:
    // "LINKWARD::ON-CONNECT": the client reached the network service.
    virtual void OnConnect(cLinkClient* client) = 0;
    // "LINKWARD::ON-CLOSE": the connection to the network service was lost.
    virtual void OnClose(cLinkClient* client) = 0;
    // Not called by the client; the owner gives it its meaning.
    virtual void OnError(cLinkClient* client, const std::string& text) = 0;
    // "NET::INTERFACE-UP-NOTIFY".
    virtual void OnInterfaceUp(cLinkClient* client, const std::string& logicalName,
                               const fwk::s_socket_addr& ip4,
                               const fwk::s_map_string_string& stats) = 0;
    // "NET::INTERFACE-DOWN-NOTIFY".
    virtual void OnInterfaceDown(cLinkClient* client, const std::string& logicalName) = 0;
    // "NET::OPEN-FIREWALL-RES" or "NET::CLOSE-FIREWALL-RES" of a request sent with
    // OpenFirewallAsync or CloseFirewallAsync: its transaction id and the service's error
    // text (empty: done). An owner that sends none keeps the empty default.
    virtual void OnFirewallAnswer(cLinkClient* /*client*/, const fwk::s_uuid& /*tid*/,
                                  const std::string& /*error*/) {}

protected:
    ~ILinkClientProtocol() = default;
};

} // namespace linkClient
