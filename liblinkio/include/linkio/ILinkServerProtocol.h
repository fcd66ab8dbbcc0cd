#pragma once

#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"

#include <string>

namespace linkServer {

class cLinkServer;

// Implemented by the network service. Each request's answer is the error text the
// service leaves in `error`: empty for success. What a call returns is not used.
class ILinkServerProtocol {
public:
    // "NET::START-ETHINTF-REQ".
    virtual bool
    StartEthernetInterface(cLinkServer* server, const std::string& logicalName,
                           const std::string& physicalInterface, const std::string& mode,
                           const fwk::s_socket_addr& ip4, const fwk::s_socket_addr& netmask,
                           const fwk::s_socket_addr& gateway, const fwk::s_socket_addr& dnsServer1,
                           const fwk::s_socket_addr& dnsServer2, std::string& error) = 0;
    // "NET::STOP-ETHINTF-REQ".
    virtual bool StopEthernetInterface(cLinkServer* server, const std::string& logicalName,
                                       std::string& error) = 0;
    // "NET::RESTART-INTF-REQ"; the name is the request's payload itself.
    virtual bool RestartInterface(cLinkServer* server, const fwk::s_string& logicalName,
                                  std::string& error) = 0;
    // "NET::OPEN-FIREWALL-REQ": the port and protocol word come unchecked from the client.
    virtual bool OpenFirewall(cLinkServer* server, const std::string& logicDev, unsigned short port,
                              const std::string& protocol, std::string& error) = 0;
    // "NET::CLOSE-FIREWALL-REQ", as OpenFirewall.
    virtual bool CloseFirewall(cLinkServer* server, const std::string& logicDev,
                               unsigned short port, const std::string& protocol,
                               std::string& error) = 0;
    // The stub was bound by a client's "SOCKET::CONNECT".
    virtual void OnConnect(cLinkServer* server) = 0;

protected:
    ~ILinkServerProtocol() = default;
};

} // namespace linkServer
