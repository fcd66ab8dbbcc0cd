/*
 * Stands in for the receiver of a link client's events, so that a test can state which callbacks
 * it expects and with what arguments. The callbacks return nothing, so gmock needs no action for
 * them, and override makes a changed interface signature fail to compile.
 */
#pragma once

#include "linkio/ILinkClientProtocol.h"

#include <gmock/gmock.h>

namespace linkClient {

class MockLinkClientProtocol : public ILinkClientProtocol {
public:
    MOCK_METHOD(void, OnConnect, (cLinkClient * client), (override));
    MOCK_METHOD(void, OnClose, (cLinkClient * client), (override));
    MOCK_METHOD(void, OnError, (cLinkClient * client, const std::string& text), (override));
    MOCK_METHOD(void, OnInterfaceUp,
                (cLinkClient * client, const std::string& logicalName,
                 const fwk::s_socket_addr& ip4, const fwk::s_map_string_string& stats),
                (override));
    MOCK_METHOD(void, OnInterfaceDown, (cLinkClient * client, const std::string& logicalName),
                (override));
    MOCK_METHOD(void, OnFirewallAnswer,
                (cLinkClient * client, const fwk::s_uuid& tid, const std::string& error),
                (override));
};

} // namespace linkClient
