/*
 * Stands in for the service behind the relay server stub, so that a test can expect the calls made
 * on it and supply the answers. Responses are passed as pointers to fill: without an action, a
 * call leaves the response as it came.
 */
#pragma once

#include "switchio/ISwitchServerProtocol.h"
#include "switchio/ccMagneticSensorStatusResponse.h"
#include "switchio/ccRelaisConfigChanged.h"
#include "switchio/ccRelaisConfigResponse.h"
#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusRequest.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"

#include "fwk/cMsg.h"
#include "fwk/s_swt_switchhandler.h"

#include <gmock/gmock.h>

namespace switchtest {

class MockSwitchServerProtocol : public switchServer::ISwitchServerProtocol {
public:
    // The answer is the second argument here and in the status request, but the only one in the
    // config and sensor requests, so an action must write through the matching index.
    MOCK_METHOD(void, OnRelaisSwitchRequest,
                (switchIO::ccRelaisSwitchCommand*, switchIO::ccRelaisSwitchResponse*), (override));
    MOCK_METHOD(void, OnRelaisSwitchStatusRequest,
                (switchIO::ccRelaisSwitchStatusRequest*, switchIO::ccRelaisSwitchStatusResponse*),
                (override));
    MOCK_METHOD(void, OnRelaisConfigChanged, (switchIO::ccRelaisConfigChanged*), (override));
    MOCK_METHOD(void, OnRelaisConfigRequest, (switchIO::ccRelaisConfigResponse*), (override));
    MOCK_METHOD(void, OnMagneticSensorStatusRequest, (switchIO::ccMagneticSensorStatusResponse*),
                (override));
    // The strings are profile id, valid-from and valid-to, in that order; swapped matchers would
    // still compile.
    MOCK_METHOD(void, OnRelaisSwitchtableChanged,
                (const std::string&, const std::string&, const std::string&,
                 const fwk::s_list_swt_switchhandler&),
                (override));
    MOCK_METHOD(void, OnRelaisSwitchtableDeleted, (const std::string&), (override));
    MOCK_METHOD(void, OnSystemTimeChanged, (fwk::cMsg&), (override));
};

} // namespace switchtest
