// The log client and the audit API without a log service: dispatch to the owner, the
// process-wide registration and its end, the unsent queue's records, and the
// stub's refusals that need no peer.
#include "mocks/MockLogClientProtocol.h"
#include "mocks/MockLogServerProtocol.h"

#include "journalio/AuditApi.h"
#include "journalio/cLogClient.h"
#include "journalio/cLogServer.h"
#include "journalio/ccAuditRecord.h"
#include "journalio/ccLogQueryResult.h"

#include "fwk/GC.h"
#include "fwk/cData.h"
#include "fwk/cService.h"
#include "fwk/cTime.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwktest/TraceCapture.h"
#include "secureio/ccSecurityContext.h"

#include <gtest/gtest.h>

#include <memory>

using logClient::cLogClient;
using testing::_;
using testing::StrictMock;

namespace {

bool HasTrace(const fwktest::TraceCapture& capture, const std::string& module,
              const std::string& id, const std::string& text) {
    for (const fwk::cTraceEntry& entry : capture.Entries()) {
        if (entry.module == module && entry.id == id && entry.level == 1 && entry.text == text) {
            return true;
        }
    }
    return false;
}

class LogClient : public testing::Test {
protected:
    fwk::cService m_service;
};

TEST_F(LogClient, AuditApiWithoutARegisteredClientCreatesNothing) {
    const std::size_t before = fwk::GC::Count();
    EXPECT_FALSE(logClient::CreateAuditRecord("system", "info", "Log.Read", "text"));
    logClient::RegisterLogClient(nullptr);
    EXPECT_FALSE(logClient::CreateAuditRecordWithUser("system", "info", "Log.Read", "u", "text"));
    EXPECT_FALSE(logClient::CreateAuditRecordByTraceEntry(
        fwk::cTraceEntry{"M", "001", 2, "t", "", "f.cpp", 1, {}}));
    EXPECT_EQ(fwk::GC::Count(), before);
    EXPECT_EQ(fwk::fwk_RegisterAuditRecordLogFunc(nullptr),
              &logClient::CreateAuditRecordByTraceEntry);
}

TEST_F(LogClient, DestroyingTheRegisteredClientEndsTheRegistrationAndItsHook) {
    auto client = std::make_unique<cLogClient>(&m_service);
    logClient::RegisterLogClient(client.get());
    EXPECT_TRUE(logClient::CreateAuditRecord("system", "info", "Log.Read", "queued"));
    client.reset();

    EXPECT_FALSE(logClient::CreateAuditRecord("system", "info", "Log.Read", "no client"));
    EXPECT_EQ(fwk::fwk_RegisterAuditRecordLogFunc(nullptr), nullptr);
    // A trace no longer reaches the freed client.
    FWK_TRACE("TESTMOD", "900", 1, "after the client", "");
}

TEST_F(LogClient, DestroyingAnotherClientLeavesTheRegistrationAlone) {
    cLogClient registered(&m_service);
    logClient::RegisterLogClient(&registered);
    { cLogClient other(&m_service); }
    EXPECT_TRUE(logClient::CreateAuditRecord("system", "info", "Log.Read", "still registered"));
    const fwk::AuditRecordLogFunc hook = fwk::fwk_RegisterAuditRecordLogFunc(nullptr);
    EXPECT_EQ(hook, &logClient::CreateAuditRecordByTraceEntry);
    fwk::fwk_RegisterAuditRecordLogFunc(hook);
}

std::vector<std::string> g_hooked;
bool HookForTest(const fwk::cTraceEntry& entry) {
    g_hooked.push_back(entry.text);
    return true;
}

TEST_F(LogClient, DestroyingTheClientKeepsAHookInstalledAfterIt) {
    auto client = std::make_unique<cLogClient>(&m_service);
    logClient::RegisterLogClient(client.get());
    g_hooked.clear();
    fwk::fwk_RegisterAuditRecordLogFunc(&HookForTest);
    client.reset();
    FWK_TRACE("TESTMOD", "901", 1, "still seen", "");
    EXPECT_EQ(g_hooked, std::vector<std::string>{"still seen"});
    fwk::fwk_RegisterAuditRecordLogFunc(nullptr);
}

TEST_F(LogClient, RecordsQueuedAtTheEndAreReleasedUnsent) {
    const std::size_t before = fwk::GC::Count();
    {
        cLogClient client(&m_service);
        for (int i = 0; i < 30; ++i) {
            EXPECT_TRUE(client.CreateAuditRecord("system", "info", "Log.Read", "", fwk::cData(),
                                                 "record " + std::to_string(i)));
        }
        // Never more than 21 are kept.
        EXPECT_EQ(fwk::GC::Count(), before + 21);
    }
    EXPECT_EQ(fwk::GC::Count(), before);
}

TEST_F(LogClient, RequestsWithoutAConnectionFailAndLeaveTheErrorText) {
    cLogClient client(&m_service);
    std::string error = "earlier";
    EXPECT_FALSE(client.SetLogSync(fwk::s_uuid::Create(), "system", 10, error));
    EXPECT_FALSE(client.ClearLogSync(fwk::s_uuid::Create(), nullptr, "system", error));
    EXPECT_EQ(error, "earlier");

    // Without a protocol nothing is told.
    EXPECT_FALSE(client.QueryLog(fwk::s_uuid::Create(), nullptr, "system", nullptr));
    StrictMock<MockLogClientProtocol> protocol;
    client.SetProtocol(&protocol);
    EXPECT_CALL(protocol, OnError(&client, "not connected"));
    EXPECT_FALSE(client.QueryLog(fwk::s_uuid::Create(), nullptr, "system", nullptr));
}

TEST_F(LogClient, MessagesReachTheOwnerOnlyWithAProtocol) {
    cLogClient client(&m_service);
    fwk::cMsg connect("LOG::ON-CONNECT");
    {
        fwktest::TraceCapture capture;
        EXPECT_FALSE(client.DispatchMessage(connect));
        EXPECT_TRUE(HasTrace(capture, "JOURNALIO", "092", "ILogClientProtocol not implemented"));
    }

    StrictMock<MockLogClientProtocol> protocol;
    client.SetProtocol(&protocol);
    EXPECT_CALL(protocol, OnConnect(&client));
    EXPECT_TRUE(client.DispatchMessage(connect));
    fwk::cMsg close("LOG::ON-CLOSE");
    EXPECT_CALL(protocol, OnClose(&client));
    EXPECT_TRUE(client.DispatchMessage(close));

    // An answer without a result is ignored; with one, the owner gets its parts.
    fwk::cMsg empty("LOG::QUERY-RES");
    client.DispatchMessage(empty);
    auto* result = new journalIO::ccLogQueryResult();
    result->SetDomain("consumer");
    result->SetSuccess(false);
    result->SetError("denied");
    auto* entries = new fwk::s_list_iserialize();
    result->AssignEntries(entries);
    fwk::cMsg answer("LOG::QUERY-RES");
    answer.SetTid(fwk::s_uuid::Create());
    answer.AssignObject(result);
    EXPECT_CALL(protocol,
                OnQueryLogResponse(&client, answer.GetTid(), "consumer", false, "denied", entries));
    client.DispatchMessage(answer);
}

TEST(LogServer, RefusesEverythingWithoutAProtocolAndSendsNothingUnbound) {
    fwk::cService service;
    auto* server = new logServer::cLogServer(&service);
    fwk::cMsg msg("LOG::SET-REQ");
    {
        fwktest::TraceCapture capture;
        EXPECT_FALSE(server->ProcessMsg(msg));
        EXPECT_TRUE(HasTrace(capture, "SYSK", "160", "ILogServerProtocol not implemented"));
    }
    StrictMock<MockLogServerProtocol> protocol;
    server->SetProtocol(&protocol);
    EXPECT_FALSE(server->ProcessMsg(msg));

    // The entries are the stub's once handed over, sent or not.
    const std::size_t before = fwk::GC::Count();
    auto* entries = new fwk::s_list_iserialize();
    entries->push_back(new journalIO::ccAuditRecord());
    EXPECT_FALSE(server->SendQueryResult(fwk::s_uuid::Create(), "system", true, "", entries));
    EXPECT_EQ(fwk::GC::Count(), before);
    server->Release();
}

} // namespace
