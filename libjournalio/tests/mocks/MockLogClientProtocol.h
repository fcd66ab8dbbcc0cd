#pragma once

#include "journalio/ILogClientProtocol.h"

#include "fwk/s_list_iserialize.h"

#include <gmock/gmock.h>

class MockLogClientProtocol : public logClient::ILogClientProtocol {
public:
    MOCK_METHOD(void, OnConnect, (logClient::cLogClient*), (override));
    MOCK_METHOD(void, OnClose, (logClient::cLogClient*), (override));
    MOCK_METHOD(void, OnError, (logClient::cLogClient*, const std::string&), (override));
    MOCK_METHOD(void, OnQueryLogResponse,
                (logClient::cLogClient*, const fwk::s_uuid&, const std::string&, bool,
                 const std::string&, fwk::s_list_iserialize*),
                (override));
};
