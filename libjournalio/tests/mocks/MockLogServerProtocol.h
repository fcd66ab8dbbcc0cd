#pragma once

#include "journalio/ILogServerProtocol.h"

#include "fwk/s_map_string_string.h"
#include "fwk/s_uuid.h"
#include "journalio/ccAuditRecord.h"
#include "secureio/ccSecurityContext.h"

#include <gmock/gmock.h>

class MockLogServerProtocol : public logServer::ILogServerProtocol {
public:
    MOCK_METHOD(bool, OnSetLogSync,
                (logServer::cLogServer*, const std::string&, unsigned int, std::string&),
                (override));
    MOCK_METHOD(bool, OnClearLogSync,
                (logServer::cLogServer*, secureIO::ccSecurityContext*, const std::string&,
                 std::string&),
                (override));
    MOCK_METHOD(void, OnQueryLog,
                (logServer::cLogServer*, const fwk::s_uuid&, secureIO::ccSecurityContext*,
                 const std::string&, fwk::s_map_string_string*),
                (override));
    MOCK_METHOD(void, OnCreateAuditRecord,
                (logServer::cLogServer*, const fwk::s_uuid&, journalIO::ccAuditRecord*),
                (override));
};
