/*
 * Mock of the protocol an update stub passes its requests to. Tests give its methods actions that
 * answer through the server pointer and transaction id received.
 */
#pragma once

#include "upgradeio/IUpdateServerProtocol.h"

#include <gmock/gmock.h>

namespace updateServer {

class MockUpdateServerProtocol : public IUpdateServerProtocol {
public:
    MOCK_METHOD(void, OnQuerySystem,
                (cUpdateServer * server, const fwk::s_uuid& tid, fwk::s_map_string_string* query),
                (override));
    MOCK_METHOD(void, OnUpdateSystem,
                (cUpdateServer * server, const fwk::s_uuid& tid,
                 fwk::s_map_string_string* parameters),
                (override));
};

} // namespace updateServer
