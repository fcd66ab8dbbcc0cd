/*
 * Mock of the callbacks an update client makes to its owner, so that tests can expect them and
 * match their arguments. What an unexpected call does is left to the wrapper chosen by the test,
 * such as NiceMock or StrictMock.
 */
#pragma once

#include "upgradeio/IUpdateClientProtocol.h"

#include <gmock/gmock.h>

namespace updateClient {

class MockUpdateClientProtocol : public IUpdateClientProtocol {
public:
    MOCK_METHOD(void, OnConnect, (cUpdateClient * client), (override));
    MOCK_METHOD(void, OnClose, (cUpdateClient * client), (override));
    MOCK_METHOD(void, OnQuerySystemResponse,
                (cUpdateClient * client, const fwk::s_uuid& tid, bool success,
                 const std::string& indication, fwk::s_map_string_string* result),
                (override));
    MOCK_METHOD(void, OnUpdateSystemResponse,
                (cUpdateClient * client, const fwk::s_uuid& tid, bool success,
                 const std::string& indication),
                (override));
};

} // namespace updateClient
