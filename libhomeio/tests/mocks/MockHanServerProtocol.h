/*
 * Mocks the service side of the HAN stub, so that tests can script its decisions and check which
 * stub, id and profile reach it.
 */
#pragma once

#include "homeio/IHanServerProtocol.h"

#include <gmock/gmock.h>

namespace homeIO {

class MockHanServerProtocol : public IHanServerProtocol {
public:
    MOCK_METHOD(void, OnConnect, (cHanServer * server), (override));
    MOCK_METHOD(void, OnClose, (cHanServer * server), (override));
    MOCK_METHOD(void, OnError, (cHanServer * server, const std::string& text), (override));
    // Without a scripted action this returns false, which counts as a refusal, and leaves the
    // error as it was.
    MOCK_METHOD(bool, SetSession,
                (cHanServer * server, const fwk::s_uuid& tid, ccHanProfile* profile,
                 std::string& error),
                (override));
    MOCK_METHOD(bool, RemoveSession,
                (cHanServer * server, const fwk::s_uuid& tid, const std::string& profileId,
                 std::string& error),
                (override));
    MOCK_METHOD(void, OnSessionsHandedOver, (cHanServer * server), (override));
};

} // namespace homeIO
