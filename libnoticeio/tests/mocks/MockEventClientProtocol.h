/*
 * Stands in for the receiver of an event client's callbacks, so tests can set expectations on
 * them.
 */
#pragma once

#include "noticeio/IEventClientProtocol.h"

#include <gmock/gmock.h>

namespace eventClient {

class MockEventClientProtocol : public IEventClientProtocol {
public:
    MOCK_METHOD(void, OnConnect, (cEventClient * client), (override));
    MOCK_METHOD(void, OnClose, (cEventClient * client), (override));
    // A bare pointer in an expectation matches `event` by address, not content.
    MOCK_METHOD(void, OnSendEventResponse,
                (cEventClient * client, noticeIO::ccEvent* event, const std::string& error),
                (override));
};

} // namespace eventClient
