/*
 * Records the callbacks a crypt client makes to its owner, so that a test can check which event
 * was reported and with what arguments. The void callbacks do nothing unless an action is set, and
 * GetDeviceId then returns an empty string. A test that depends on the device id therefore has to
 * script it first.
 */
#pragma once

#include "secureio/ICryptClientProtocol.h"

#include <gmock/gmock.h>

namespace cryptClient {

class MockCryptClientProtocol : public ICryptClientProtocol {
public:
    MOCK_METHOD(std::string, GetDeviceId, (), (override));
    MOCK_METHOD(void, OnConnect, (cCryptClient * client), (override));
    MOCK_METHOD(void, OnClose, (cCryptClient * client), (override));
    MOCK_METHOD(void, OnError, (cCryptClient * client, const std::string& error), (override));
    MOCK_METHOD(void, OnSecurityContextError,
                (cCryptClient * client, secureIO::ccSecurityContext* context,
                 const std::string& error),
                (override));
    MOCK_METHOD(void, OnSignedSecurityContext,
                (cCryptClient * client, secureIO::ccSecurityContext* context), (override));
    // The tag is a pointer, so a plain matcher checks that the very same object came back, not an
    // equal one.
    MOCK_METHOD(void, OnWakeUpSignaturVerified,
                (cCryptClient * client, bool verified, fwk::cObject* tag), (override));
    // Carries both an error text and a result pointer; an expectation should pin both, so that a
    // failure is not taken for a success.
    MOCK_METHOD(void, OnCertificateGenerated,
                (cCryptClient * client, const fwk::s_uuid& tid, fwk::cObject* tag,
                 const std::string& error, secureIO::ccCertificateGenerateRes* result),
                (override));
    MOCK_METHOD(void, OnSmGzCsrGenerated,
                (cCryptClient * client, const fwk::s_uuid& tid, fwk::cObject* tag,
                 const std::string& error, secureIO::ccSmCsr* csr),
                (override));
    MOCK_METHOD(void, OnSmGzCertImported,
                (cCryptClient * client, const fwk::s_uuid& tid, fwk::cObject* tag,
                 const std::string& error),
                (override));
    MOCK_METHOD(void, OnSmIConfigImported,
                (cCryptClient * client, const fwk::s_uuid& tid, fwk::cObject* tag,
                 fwk::s_list_iserialize* list, const std::string& error),
                (override));
    MOCK_METHOD(void, OnSmChallengeGenerated,
                (cCryptClient * client, const fwk::s_uuid& tid, fwk::cObject* tag,
                 const std::string& error, fwk::s_data* challenge),
                (override));
    // Has the same parameters as OnSmGzCsrGenerated, so only the choice of method tells the two
    // kinds of request apart.
    MOCK_METHOD(void, OnSmBzCsrGenerated,
                (cCryptClient * client, const fwk::s_uuid& tid, fwk::cObject* tag,
                 const std::string& error, secureIO::ccSmCsr* csr),
                (override));
    MOCK_METHOD(void, OnSmBzCertImported,
                (cCryptClient * client, const fwk::s_uuid& tid, fwk::cObject* tag,
                 const std::string& error),
                (override));
};

} // namespace cryptClient
