/*
 * Lets a test play the session owner: Google Mock gives each overridden method a body that records
 * the call and answers from the test's expectations. Nothing links the methods, so connect before
 * close is checked only if the test asks for it, as with InSequence. Set expectations before the
 * code under test makes its calls.
 */
#pragma once

#include "IHanSessionProtocol.h"

#include "fwk/s_uuid.h"

#include <gmock/gmock.h>

class MockHanSessionProtocol : public IHanSessionProtocol {
public:
    MOCK_METHOD(void, OnSessionConnected, (cHanSession * session), (override));
    MOCK_METHOD(void, OnSessionClosed, (cHanSession * session), (override));
    /* With no action set this answers false and leaves `refusal` untouched; to supply the text,
       combine SetArgReferee<4> with Return(false), counting `session` as 0. */
    MOCK_METHOD(bool, AdmitSession,
                (cHanSession * session, const std::string& user, const std::string& role,
                 const std::string& source, std::string& refusal),
                (override));
    MOCK_METHOD(bool, OnObjectRequest,
                (cHanSession * session, const fwk::s_uuid& tid, cHttpRequest* request,
                 fwk::s_list_iserialize* objects, secureIO::ccSecurityContext* context,
                 unsigned char fragmentation),
                (override));
    MOCK_METHOD(bool, OnObjectRequestNext, (cHanSession * session, const fwk::s_uuid& tid),
                (override));
    MOCK_METHOD(bool, OnObjectRequestCancel, (cHanSession * session, const fwk::s_uuid& tid),
                (override));
    MOCK_METHOD(bool, OnRemoteResourceResponse,
                (cHanSession * session, const fwk::s_uuid& tid, bool success,
                 const std::string& reason),
                (override));
    MOCK_METHOD(void, OnProxyData,
                (cHanSession * session, const std::string& wanId, const fwk::cData& bytes),
                (override));
    MOCK_METHOD(bool, ValidateXsd, (cHanSession * session, xmlDoc* doc, std::string& error),
                (override));
    MOCK_METHOD(bool, MayRequest,
                (cHanSession * session, const std::string& role, const std::string& verb,
                 const std::string& resource, const std::string& method),
                (override));
    /* Gives null until an action returns a client, which the test must own and keep alive. */
    MOCK_METHOD(cryptClient::ICryptClient*, GetCryptClient, (cHanSession * session), (override));
    MOCK_METHOD(void, OnConnectionRefused,
                (cHanSession * session, const std::string& event, const std::string& user,
                 const std::string& source, const std::string& reason),
                (override));
    MOCK_METHOD(void, OnConnectionUnused,
                (cHanSession * session, const std::string& user, const std::string& role,
                 const std::string& reason),
                (override));
    /* The five texts share one type, so matchers in the wrong order still compile: `event` follows
       `level` here, but comes right after `session` in OnConnectionRefused. */
    MOCK_METHOD(void, OnConnectionRecord,
                (cHanSession * session, const std::string& level, const std::string& event,
                 const std::string& user, const std::string& role, const std::string& text),
                (override));
};
