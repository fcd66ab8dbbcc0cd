/*
 * Replaces the crypt client in tests with a gMock object whose answers the test scripts through
 * ON_CALL or EXPECT_CALL. Without an action the bool methods return false, AuthorizedUserSync
 * returns null and the output parameters stay as they were.
 */
#pragma once

#include "secureio/ICryptClient.h"

#include "fwk/cData.h"

#include <gmock/gmock.h>

namespace cryptClient {

class MockCryptClient : public ICryptClient {
public:
    MOCK_METHOD(bool, CreateSignedSecurityContextSync,
                (const std::string& userName, const std::string& password, const std::string& role,
                 secureIO::ccSecurityContext** context, std::string& error),
                (override));
    MOCK_METHOD(bool, GetRandomNumberSync, (fwk::cData & out, unsigned short count), (override));
    MOCK_METHOD(bool, SignHashSync,
                (const std::string& opmode, const fwk::cData& hash, fwk::cData& signature),
                (override));
    // A plain matcher on certs compares the address only; to check the certificates, read count
    // elements in an action.
    MOCK_METHOD(bool, CertificateVerifySync,
                (const std::string& role, const fwk::cData* certs, unsigned int count,
                 std::string& error),
                (override));
    MOCK_METHOD(secureIO::ccUser*, AuthorizedUserSync,
                (const std::string& opmode, const std::string& name,
                 const fwk::cData& identification, std::string& error),
                (override));
};

} // namespace cryptClient
