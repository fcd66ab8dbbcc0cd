/*
 * Stands in for the owner of a switch client, so that a test can expect the client's callbacks and
 * check their arguments. Each method is a gmock method without behaviour of its own: a call
 * returns at once unless the test gives it an action.
 */
#pragma once

#include "switchio/ISwitchClientProtocol.h"
#include "switchio/ccMagneticSensorStatusResponse.h"
#include "switchio/ccRelaisConfigResponse.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"

#include <gmock/gmock.h>

namespace switchtest {

class MockSwitchClientProtocol : public switchClient::ISwitchClientProtocol {
public:
    MOCK_METHOD(void, OnConnect, (switchClient::cSwitchClient*), (override));
    MOCK_METHOD(void, OnClose, (switchClient::cSwitchClient*), (override));
    MOCK_METHOD(void, OnError, (switchClient::cSwitchClient*, const std::string&), (override));
    MOCK_METHOD(void, OnRelaisSwitchResponse,
                (switchClient::cSwitchClient*, const fwk::s_uuid&,
                 const switchIO::ccRelaisSwitchResponse&),
                (override));
    // This answer and the two below arrive as non-const references, unlike the switch response
    // above, so a matcher or action must accept a mutable object. An action that needs the data
    // after the call should copy it.
    MOCK_METHOD(void, OnRelaisSwitchStatusResponse,
                (switchClient::cSwitchClient*, const fwk::s_uuid&,
                 switchIO::ccRelaisSwitchStatusResponse&),
                (override));
    MOCK_METHOD(void, OnRelaisConfigResponse,
                (switchClient::cSwitchClient*, const fwk::s_uuid&,
                 switchIO::ccRelaisConfigResponse&),
                (override));
    MOCK_METHOD(void, OnMagneticSensorStatusResponse,
                (switchClient::cSwitchClient*, const fwk::s_uuid&,
                 switchIO::ccMagneticSensorStatusResponse&),
                (override));
    MOCK_METHOD(void, OnCleanSwtProfileNotify, (switchClient::cSwitchClient*, const std::string&),
                (override));
};

} // namespace switchtest
