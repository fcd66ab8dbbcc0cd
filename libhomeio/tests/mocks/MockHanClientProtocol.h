/*
 * Mocks the client's connect and close callbacks so that tests can expect or script them.
 */
#pragma once

#include "homeio/IHanClientProtocol.h"

#include <gmock/gmock.h>

namespace homeIO {

class MockHanClientProtocol : public IHanClientProtocol {
public:
    MOCK_METHOD(void, OnConnect, (cHanClient * client), (override));
    MOCK_METHOD(void, OnClose, (cHanClient * client), (override));
};

} // namespace homeIO
