/*
 * Plays the application side behind a crypt server, so that a test can see which handler a message
 * reaches and decide its outcome. The handlers with Sync in their names hand their result back as
 * the return value, the bool ones as a verdict and OnAuthorizedUserSync as a user pointer. The
 * other handlers return nothing, and most of them get the request message instead. Unscripted
 * calls yield false, null or an empty string and leave the error text unchanged.
 */
#pragma once

#include "secureio/ICryptServerProtocol.h"

#include <gmock/gmock.h>

namespace cryptServer {

class MockCryptServerProtocol : public ICryptServerProtocol {
public:
    MOCK_METHOD(std::string, GetDeviceId, (cCryptServer * server), (override));
    MOCK_METHOD(void, OnCreateSignedSecurityContext,
                (cCryptServer * server, secureIO::ccSecurityContext* context), (override));
    MOCK_METHOD(void, OnWakeUpSignaturVerify,
                (cCryptServer * server, fwk::cMsg& request,
                 secureIO::ccWakeUpSignaturVerify* verify),
                (override));
    // Returns its verdict directly, unlike OnWakeUpSignaturVerify, so a test of the accepting path
    // has to script true; the default of false acts as a rejection.
    MOCK_METHOD(bool, OnUpdateSignaturVerifySync,
                (cCryptServer * server, fwk::cMsg& request,
                 secureIO::ccUpdateSignaturVerify* verify),
                (override));
    MOCK_METHOD(void, OnGetRandomNumber,
                (cCryptServer * server, fwk::cMsg& request, unsigned short count), (override));
    MOCK_METHOD(void, OnSignHash,
                (cCryptServer * server, fwk::cMsg& request, secureIO::ccSignHash* sign),
                (override));
    // Identifies the call by transaction id rather than by message, as the other two user handlers
    // do.
    MOCK_METHOD(bool, OnSetUserSync,
                (cCryptServer * server, const fwk::s_uuid& tid, secureIO::ccUser* user,
                 std::string& error),
                (override));
    MOCK_METHOD(bool, OnDeleteUserSync,
                (cCryptServer * server, const fwk::s_uuid& tid, const std::string& name,
                 std::string& error),
                (override));
    MOCK_METHOD(void, OnEncryptCmsContent,
                (cCryptServer * server, fwk::cMsg& request, secureIO::ccCmsEncrypt* encrypt),
                (override));
    MOCK_METHOD(void, OnDecryptCmsContent,
                (cCryptServer * server, fwk::cMsg& request, secureIO::ccCmsDecrypt* decrypt),
                (override));
    MOCK_METHOD(bool, OnCertificateVerifySync,
                (cCryptServer * server, fwk::cMsg& request, secureIO::ccCertificateVerify* verify,
                 std::string& error),
                (override));
    MOCK_METHOD(void, OnCertificateGenerate,
                (cCryptServer * server, fwk::cMsg& request,
                 secureIO::ccCertificateGenerateReq* generate),
                (override));
    MOCK_METHOD(void, OnSmGenerateGzCsr,
                (cCryptServer * server, fwk::cMsg& request, secureIO::ccSmGenerateGzCsr* generate),
                (override));
    MOCK_METHOD(void, OnSmImportGzCert,
                (cCryptServer * server, fwk::cMsg& request, secureIO::ccSmCert* certs), (override));
    MOCK_METHOD(void, OnSmImportIConfig,
                (cCryptServer * server, fwk::cMsg& request, const std::string& config), (override));
    // Takes no payload, so the server and the request are all that an expectation can match; use
    // testing::Ref to demand the very same message object.
    MOCK_METHOD(void, OnSmGenerateChallenge, (cCryptServer * server, fwk::cMsg& request),
                (override));
    MOCK_METHOD(void, OnSmGenerateBzCsr,
                (cCryptServer * server, fwk::cMsg& request, const fwk::cData& data), (override));
    // Takes the same ccSmCert type as OnSmImportGzCert, so a message routed to the wrong one of
    // the two shows only in which method was called.
    MOCK_METHOD(void, OnSmImportBzCert,
                (cCryptServer * server, fwk::cMsg& request, secureIO::ccSmCert* certs), (override));
    MOCK_METHOD(secureIO::ccUser*, OnAuthorizedUserSync,
                (cCryptServer * server, const fwk::s_uuid& tid,
                 secureIO::ccUserAuthorization* authorization, std::string& error),
                (override));
};

} // namespace cryptServer
