/*
 * Google Mock version of the callbacks that report connection changes and responses to the owner
 * of a cUserClient, so a test can check what was reported without a real service. All the methods
 * return void, so a call with no action set does nothing. Expectations have to be set before the
 * code under test makes the calls.
 */
#pragma once

#include "accessio/IUserClientProtocol.h"

#include <gmock/gmock.h>

namespace userClient {

// The override in each mock ties it to the interface: a changed signature there stops the build
// instead of leaving a mock that is never called.
class MockUserClientProtocol : public IUserClientProtocol {
public:
    MOCK_METHOD(void, OnConnect, (cUserClient * client), (override));
    MOCK_METHOD(void, OnClose, (cUserClient * client), (override));
    // SaveArg<1> keeps a copy of the tid, but SaveArg<2> copies just the response pointer, not the
    // object behind it.
    MOCK_METHOD(void, OnRoleAddChangeResponse,
                (cUserClient * client, const fwk::s_uuid& tid,
                 accessIO::ccRoleAddChangeResponse* response),
                (override));
    MOCK_METHOD(void, OnRoleDeleteResponse,
                (cUserClient * client, const fwk::s_uuid& tid,
                 accessIO::ccRoleDeleteResponse* response),
                (override));
    MOCK_METHOD(void, OnRoleValidateResponse,
                (cUserClient * client, const fwk::s_uuid& tid,
                 accessIO::ccRoleValidateResponse* response),
                (override));
    MOCK_METHOD(void, OnUserAddChangeResponse,
                (cUserClient * client, const fwk::s_uuid& tid,
                 accessIO::ccUserAddChangeResponse* response),
                (override));
    MOCK_METHOD(void, OnUserDeleteResponse,
                (cUserClient * client, const fwk::s_uuid& tid,
                 accessIO::ccUserDeleteResponse* response),
                (override));
    MOCK_METHOD(void, OnUserInfoResponse,
                (cUserClient * client, const fwk::s_uuid& tid,
                 accessIO::ccUserInfoResponse* response),
                (override));
    MOCK_METHOD(void, OnUserValidateResponse,
                (cUserClient * client, const fwk::s_uuid& tid,
                 accessIO::ccUserValidateResponse* response),
                (override));
    MOCK_METHOD(void, OnUserValidatePasswordResponse,
                (cUserClient * client, const fwk::s_uuid& tid,
                 accessIO::ccUserValidatePasswordResponse* response),
                (override));
};

} // namespace userClient
