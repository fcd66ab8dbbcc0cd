/*
 * Lets a test script the verdict on a security context; without an action VerifyContext returns
 * false.
 */
#pragma once

#include "secureio/IVerifyContextProtocol.h"

#include <gmock/gmock.h>

namespace secureIO {

class MockVerifyContextProtocol : public IVerifyContextProtocol {
public:
    MOCK_METHOD(bool, VerifyContext,
                (const std::string& what, ccSecurityContext* context, std::string& err),
                (override));
};

} // namespace secureIO
