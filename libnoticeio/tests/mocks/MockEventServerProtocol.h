/*
 * Takes an event server's callbacks in tests and checks them against expectations.
 */
#pragma once

#include "noticeio/IEventServerProtocol.h"

#include <gmock/gmock.h>

namespace eventServer {

// Unless wrapped in NiceMock or StrictMock, a method without expectations only warns when called.
class MockEventServerProtocol : public IEventServerProtocol {
public:
    MOCK_METHOD(void, OnConnect, (cEventServer * server), (override));
    MOCK_METHOD(void, OnClose, (cEventServer * server), (override));
    MOCK_METHOD(void, OnError, (cEventServer * server, const std::string& text), (override));
    MOCK_METHOD(void, OnEvent, (cEventServer * server, noticeIO::ccEvent* event), (override));
};

} // namespace eventServer
