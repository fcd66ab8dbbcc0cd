/*
 * Google Mock version of the user service's request callbacks, for testing the code that calls
 * them. Each method gets a request and a response object and returns void, so a result can travel
 * back just through the response. Without an action the mock leaves the response as the caller
 * built it.
 */
#pragma once

#include "accessio/IUserServerProtocol.h"

#include <gmock/gmock.h>

namespace userServer {

class MockUserServerProtocol : public IUserServerProtocol {
public:
    // To simulate an answer, give the expectation an action that fills argument 1, the response.
    // No client or tid is passed, so calls are told apart by the contents of argument 0.
    MOCK_METHOD(void, OnRoleAddChangeRequest,
                (accessIO::ccRoleAddChangeRequest * request,
                 accessIO::ccRoleAddChangeResponse* response),
                (override));
    MOCK_METHOD(void, OnRoleDeleteRequest,
                (accessIO::ccRoleDeleteRequest * request, accessIO::ccRoleDeleteResponse* response),
                (override));
    MOCK_METHOD(void, OnRoleValidateRequest,
                (accessIO::ccRoleValidateRequest * request,
                 accessIO::ccRoleValidateResponse* response),
                (override));
    MOCK_METHOD(void, OnUserAddChangeRequest,
                (accessIO::ccUserAddChangeRequest * request,
                 accessIO::ccUserAddChangeResponse* response),
                (override));
    MOCK_METHOD(void, OnUserDeleteRequest,
                (accessIO::ccUserDeleteRequest * request, accessIO::ccUserDeleteResponse* response),
                (override));
    MOCK_METHOD(void, OnUserInfoRequest,
                (accessIO::ccUserInfoRequest * request, accessIO::ccUserInfoResponse* response),
                (override));
    MOCK_METHOD(void, OnUserValidateRequest,
                (accessIO::ccUserValidateRequest * request,
                 accessIO::ccUserValidateResponse* response),
                (override));
    MOCK_METHOD(void, OnUserValidatePasswordRequest,
                (accessIO::ccUserValidatePasswordRequest * request,
                 accessIO::ccUserValidatePasswordResponse* response),
                (override));
};

} // namespace userServer
