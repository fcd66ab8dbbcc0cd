/*
 * Stands in for the host that carries out a link server's requests, so that a test can check the
 * forwarded arguments and choose the outcome. Without a configured action gmock returns false from
 * the bool operations and leaves error as it was, so a success has to be set up.
 */
#pragma once

#include "linkio/ILinkServerProtocol.h"

#include <gmock/gmock.h>

namespace linkServer {

class MockLinkServerProtocol : public ILinkServerProtocol {
public:
    // Arguments count from zero with the server as 0, so an action that fills error addresses
    // argument 9 here, but 4 in the firewall operations.
    MOCK_METHOD(bool, StartEthernetInterface,
                (cLinkServer * server, const std::string& logicalName,
                 const std::string& physicalInterface, const std::string& mode,
                 const fwk::s_socket_addr& ip4, const fwk::s_socket_addr& netmask,
                 const fwk::s_socket_addr& gateway, const fwk::s_socket_addr& dnsServer1,
                 const fwk::s_socket_addr& dnsServer2, std::string& error),
                (override));
    MOCK_METHOD(bool, StopEthernetInterface,
                (cLinkServer * server, const std::string& logicalName, std::string& error),
                (override));
    // The name is an fwk::s_string here, unlike in its neighbours; override requires the same type
    // as the interface.
    MOCK_METHOD(bool, RestartInterface,
                (cLinkServer * server, const fwk::s_string& logicalName, std::string& error),
                (override));
    MOCK_METHOD(bool, OpenFirewall,
                (cLinkServer * server, const std::string& logicDev, unsigned short port,
                 const std::string& protocol, std::string& error),
                (override));
    MOCK_METHOD(bool, CloseFirewall,
                (cLinkServer * server, const std::string& logicDev, unsigned short port,
                 const std::string& protocol, std::string& error),
                (override));
    MOCK_METHOD(void, OnConnect, (cLinkServer * server), (override));
};

} // namespace linkServer
