/*
 * Replaces the client connections in tests with Google Mock bodies that record calls and return
 * what the test has set. No state is shared between the methods: a call to Start does not make
 * IsConnected true, so a test scripts both.
 */
#pragma once

#include "IHomewardClients.h"

#include "fwk/s_map_string_string.h"
#include "fwk/s_uuid.h"

#include <gmock/gmock.h>

class MockHomewardClients : public IHomewardClients {
public:
    MOCK_METHOD(void, Start, (Client client), (override));
    MOCK_METHOD(void, Stop, (Client client), (override));
    /* The const must stay in the qualifier list, or the method no longer matches the base and
       `override` stops the build. Unscripted, it reports false. */
    MOCK_METHOD(bool, IsConnected, (Client client), (const, override));
    MOCK_METHOD(bool, IsReConnected, (Client client), (const, override));
    MOCK_METHOD(void, SetRunLevel, (int level, bool success, const std::string& text), (override));
    MOCK_METHOD(void, SetSystemInfoPending, (const fwk::s_uuid& tid), (override));
    MOCK_METHOD(void, SetSystemInfo,
                (const fwk::s_uuid& tid, const fwk::s_map_string_string& info,
                 const std::string& text),
                (override));
    MOCK_METHOD(bool, OpenFirewallAsync,
                (const fwk::s_uuid& tid, const std::string& logicalName, unsigned short port,
                 const std::string& protocol),
                (override));
    MOCK_METHOD(bool, CloseFirewallAsync,
                (const fwk::s_uuid& tid, const std::string& logicalName, unsigned short port,
                 const std::string& protocol),
                (override));
    /* `query`, `objects` and `context` arrive as raw pointers: SaveArg keeps only the address, so
       a test that inspects the contents after the call must copy them in an action. */
    MOCK_METHOD(bool, ProcessResource,
                (const fwk::s_uuid& tid, const std::string& verb, const std::string& resource,
                 fwk::s_map_string_string* query, fwk::s_list_iserialize* objects,
                 secureIO::ccSecurityContext* context, unsigned int fragmentation,
                 const std::string& source),
                (override));
    MOCK_METHOD(bool, ProcessResourceNext, (const fwk::s_uuid& tid), (override));
    MOCK_METHOD(bool, ProcessResourceCancel, (const fwk::s_uuid& tid), (override));
    MOCK_METHOD(bool, RemoteResourceResponse,
                (const fwk::s_uuid& tid, bool success, const std::string& reason,
                 fwk::s_list_iserialize* objects),
                (override));
    /* `error` is argument 1 here, without a leading session, so its action is SetArgReferee<1>. */
    MOCK_METHOD(bool, ValidateXsd, (xmlDoc * doc, std::string& error), (override));
    /* Returns an empty string unless the test sets a name. */
    MOCK_METHOD(std::string, GetXsdFileName, (), (const, override));
    MOCK_METHOD(cryptClient::ICryptClient*, GetCryptClient, (), (override));
    MOCK_METHOD(void, Audit,
                (const std::string& level, const std::string& event, const std::string& text),
                (override));
};
