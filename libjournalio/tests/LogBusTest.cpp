// The log client and the log server stub talking over loopback inside one process:
// the unsent queue and its order, the trace hook, the stub's channel checks and its
// answers.
#include "mocks/MockLogClientProtocol.h"
#include "mocks/MockLogServerProtocol.h"

#include "journalio/AuditApi.h"
#include "journalio/cLogClient.h"
#include "journalio/cLogServer.h"
#include "journalio/ccAuditRecord.h"
#include "journalio/ccLog.h"

#include "fwk/cChannel.h"
#include "fwk/cClock.h"
#include "fwk/cData.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"
#include "fwk/cTraceSubject.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwktest/Process.h"
#include "fwktest/ScriptedService.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/ccResponse.h"
#include "fwktest/Loopback.h"

#include <gtest/gtest.h>

#include <time.h>

#include <functional>
#include <vector>

using logClient::cLogClient;
using logServer::cLogServer;
using testing::_;
using testing::NiceMock;
using testing::StrictMock;

namespace {

// What reached the log service of a record.
struct Arrived {
    // The texts are copied out of the record inside the callback, so the tests keep no pointer to
    // a record after the callback has returned.
    bool hasTid;
    std::string domain;
    std::string level;
    std::string eventId;
    std::string subjectId;
    std::string userId;
    std::string message;
};

// The service side: binds the stub to each new connection (up to `binds` of them) and
// keeps the names of the messages that no sink took.
class cLogBusService : public fwk::cService {
public:
    // Closed connections are ignored on purpose. Without their own entry they would fall to the
    // default handler and appear among the unserved names.
    void InitMessageMap() override {
        AddEntry("SOCKET::CONNECT", &cLogBusService::OnChannelConnect, nullptr);
        AddEntry("SOCKET::CLOSE", &cLogBusService::OnMsgIgnore, nullptr);
        AddEntry("_DEFAULT_", &cLogBusService::OnUnserved, nullptr);
    }
    // The connect handler uses this pointer without a check, so it has to be set before the first
    // connection is handled. SetUp does so before any test runs the loop.
    cLogServer* server = nullptr;
    // The initial value is far above what a test needs and so means no limit. A test that wants a
    // connection left unbound lowers it.
    int binds = 1000;
    std::vector<std::string> unserved;

private:
    // The connection is offered to the stub whatever the name of its client, so refusing a foreign
    // client is left to the stub's own check. Once the limit is used up, a connection stays open
    // but no stub listens to it.
    void OnChannelConnect(fwk::cMsg& msg) {
        if (binds > 0) {
            --binds;
            server->InitWithMessage(msg);
        }
    }
    void OnUnserved(fwk::cMsg& msg) { unserved.push_back(msg.GetType()); }
};

// A bare client of any name, keeping every message it receives.
class cRawClient : public fwk::cServiceClient {
public:
    // The address is read from the property when the object is built, so "log.sap" must be set by
    // then. SetUp takes care of that.
    cRawClient(fwk::cService* service, const std::string& name)
        : cServiceClient(service, name, fwk::fwkProperties().GetStringForKey("log.sap", ""),
                         "RAW::ON-CONNECT", "RAW::ON-CLOSE") {
        service->RegisterMessageSink(this);
    }
    // Returning true reports the message as taken. The notice of the connection is kept as well,
    // so received[0] is that notice and answers start at index 1.
    bool DispatchMessage(fwk::cMsg& msg) override {
        received.push_back(msg);
        return true;
    }
    std::vector<fwk::cMsg> received;
};

// The record is created with new, and the callers in these tests hand it straight to a message or
// a list without releasing it themselves.
journalIO::ccAuditRecord* Record(const std::string& message) {
    return new journalIO::ccAuditRecord("system", "info", "Log.Read", "test", "", fwk::cData(),
                                        fwk::cTime::Now(true), message);
}

class LogBus : public testing::Test {
protected:
    // Client and service share one process and one loop, and the address property names the port
    // that this very service listens on. The properties come first because clients read the
    // address when they are constructed. The short reconnect time keeps the tests quick.
    void SetUp() override {
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.SetStringForKey("bus.reconnect-ms", "50");
        properties.SetStringForKey("log.sap", "127.0.0.1:" + std::to_string(m_port));
        // The oversized trace below is not printed.
        properties.SetStringForKey("trace.levels", "1");
        // Changed trace properties take effect through Configure, which is why TearDown calls it
        // again after removing them.
        fwk::cTracepoint::Configure();
        ASSERT_TRUE(m_service.Init("logbus", m_port));
        m_server = new cLogServer(&m_service);
        m_server->SetProtocol(&m_serverProtocol);
        m_service.server = m_server;
        // This is a default action, not an expectation, so tests that do not care about records
        // need no further set-up. A test that installs another protocol gets nothing in m_arrived.
        ON_CALL(m_serverProtocol, OnCreateAuditRecord)
            .WillByDefault([this](cLogServer*, const fwk::s_uuid& tid,
                                  journalIO::ccAuditRecord* record) {
                m_arrived.push_back(Arrived{tid.IsValid(), record->GetDomain(), record->GetLevel(),
                                            record->GetEventId(), record->GetSubjectId(),
                                            record->GetUserId(), record->GetMessage()});
            });
    }
    void TearDown() override {
        // The stub was created with new in SetUp and is given up here, while the service it was
        // built on still exists as a member.
        m_server->Release();
        fwk::cPropertyList& properties = fwk::fwkProperties();
        // The properties belong to the whole process, so anything left behind would reach the
        // tests that run later.
        properties.RemoveKey("bus.reconnect-ms");
        properties.RemoveKey("log.sap");
        properties.RemoveKey("trace.levels");
        fwk::cTracepoint::Configure();
    }
    // Both ends of each fixture connection hang on m_service, so driving this one loop moves
    // requests and answers alike. The result is false if the condition is not met within the
    // limit, and callers assert on it.
    bool RunUntil(const std::function<bool()>& done) { return fwktest::RunUntil({&m_service}, done, 5000); }
    // The result keeps the order of arrival. Filtering by domain separates records made by a test,
    // "system", from those made out of traces, "manufactor".
    std::vector<Arrived> ArrivedIn(const std::string& domain) const {
        std::vector<Arrived> found;
        for (const Arrived& record : m_arrived) {
            if (record.domain == domain) {
                found.push_back(record);
            }
        }
        return found;
    }
    // The pointer leads into m_arrived and becomes invalid when a further record is appended, so
    // it must not be kept across another run of the loop.
    const Arrived* ArrivedFrom(const std::string& subjectId) const {
        for (const Arrived& record : m_arrived) {
            if (record.subjectId == subjectId) {
                return &record;
            }
        }
        return nullptr;
    }
    // The count lives in the fixture: the protocol calls back again on every later
    // connection, after this function has returned.
    void Connect(cLogClient& client, NiceMock<MockLogClientProtocol>& protocol) {
        // The counter adds up the connections of all clients in a test, so a new connection shows
        // as an increase and not as a fixed value. With two clients the second call starts from at
        // least 1.
        const int before = m_connects;
        ON_CALL(protocol, OnConnect).WillByDefault([this](cLogClient*) { ++m_connects; });
        // The protocol is set before Start, otherwise the connection could be reported to nobody
        // and the wait would run out.
        client.SetProtocol(&protocol);
        client.Start();
        ASSERT_TRUE(RunUntil([&] { return m_connects > before; }));
    }

    unsigned short m_port = fwktest::FreePort();
    cLogBusService m_service;
    cLogServer* m_server = nullptr;
    NiceMock<MockLogServerProtocol> m_serverProtocol;
    std::vector<Arrived> m_arrived;
    int m_connects = 0;
};

// The client is not connected while the 25 records are made, so they are queued. With room for 21,
// the four oldest are dropped and the first to arrive is "record 5", which is why the comparison
// below adds 5 to the index.
TEST_F(LogBus, QueuedRecordsGoOutOldestFirstAndTheNewestTwentyOneAreKept) {
    cLogClient client(&m_service);
    NiceMock<MockLogClientProtocol> protocol;
    // The free functions take no client; they work on the one registered here.
    logClient::RegisterLogClient(&client);
    for (int i = 1; i <= 25; ++i) {
        // The call reports success even for records that later push an older one out of the queue.
        EXPECT_TRUE(logClient::CreateAuditRecordWithUser("system", "info", "Log.Read", "anna",
                                                         "record " + std::to_string(i)));
    }
    Connect(client, protocol);
    ASSERT_TRUE(RunUntil([this] { return ArrivedIn("system").size() >= 21; }));
    // This one is made while connected, after the queue has been emptied, so it must come last. It
    // is made without a user, and its user id stays empty.
    EXPECT_TRUE(logClient::CreateAuditRecord("system", "warning", "Log.Read", "at once"));
    ASSERT_TRUE(RunUntil([this] { return ArrivedIn("system").size() >= 22; }));

    const std::vector<Arrived> records = ArrivedIn("system");
    ASSERT_EQ(records.size(), 22u);
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(records[i].message, "record " + std::to_string(i + 5));
        EXPECT_EQ(records[i].userId, "anna");
    }
    EXPECT_EQ(records[21].message, "at once");
    EXPECT_EQ(records[21].userId, "");
    EXPECT_EQ(records[21].level, "warning");
    for (const Arrived& record : records) {
        EXPECT_FALSE(record.hasTid);
        // The free functions fill in the process name as subject, and records are sent without a
        // transaction id.
        EXPECT_EQ(record.subjectId, fwk::GetProcessName());
        EXPECT_EQ(record.eventId, "Log.Read");
    }
}

TEST_F(LogBus, OnlyTracesOfFailuresBecomeManufacturerRecords) {
    cLogClient client(&m_service);
    NiceMock<MockLogClientProtocol> protocol;
    logClient::RegisterLogClient(&client);
    Connect(client, protocol);
    // Levels 0, 2 and 3 must leave no record. They are traced before the failure, so the arrival
    // of the failure's record marks the point by which they would have been seen.
    for (int level : {0, 2, 3}) {
        fwk::cTracepoint::Call("TESTMOD", "90" + std::to_string(level), level, "progress", "",
                               "/src/box/Probe.cpp", 7);
    }
    // Level 1 is turned into level "error" in the record. The subject is put together from module,
    // file name without its directory, and trace id: "TESTMOD/Probe.cpp-901". The detail text does
    // not become part of the message.
    fwk::cTracepoint::Call("TESTMOD", "901", 1, "what failed", "detail", "/src/box/Probe.cpp", 7);
    ASSERT_TRUE(RunUntil([this] { return ArrivedFrom("TESTMOD/Probe.cpp-901") != nullptr; }));
    const Arrived& record = *ArrivedFrom("TESTMOD/Probe.cpp-901");
    EXPECT_EQ(record.domain, "manufactor");
    EXPECT_EQ(record.level, "error");
    EXPECT_EQ(record.eventId, "System.Trace");
    EXPECT_EQ(record.userId, "");
    EXPECT_EQ(record.message, "what failed");
    // Records arrive in order: the earlier traces would be here by now.
    EXPECT_EQ(m_arrived.size(), 1u);
}

// A peer that fails on purpose: the traces of one call site made while it is handled
// name it, the first few of a minute arrive, the rest come as one record at its end,
// from whichever address it comes; another peer's traces of the same site arrive all
// the same.
TEST_F(LogBus, TracesOfOnePeerArriveAFewAMinute) {
    // The clock stands still, so the interval cannot end on its own while the loop runs, and the
    // times in the summary can be compared exactly.
    fwk::cClock::Set(1767225600000LL); // 2026-01-01T00:00:00Z
    cLogClient client(&m_service);
    NiceMock<MockLogClientProtocol> protocol;
    logClient::RegisterLogClient(&client);
    Connect(client, protocol);
    // Odd attempts come from one address and even ones from the other. The peer keeps its name, so
    // all 20 have to count against the same allowance.
    const auto address = [](int i) { return i % 2 == 1 ? "10.0.0.7" : "10.0.0.9"; };
    for (int i = 1; i <= 20; ++i) {
        // The subject applies while this object lives. It is made anew for each round and ends
        // with it, so the trace for the other peer below is not charged to this one.
        const fwk::cTraceSubject peer(fwk::cTraceSubject::Peer("viewer", address(i)));
        FWK_TRACE("TESTMOD", "906", 1, "guess " + std::to_string(i), "");
    }
    {
        const fwk::cTraceSubject peer(fwk::cTraceSubject::Peer("emt", "10.0.0.8"));
        FWK_TRACE("TESTMOD", "906", 1, "guess of emt", "");
    }
    const auto texts = [this] {
        std::vector<std::string> found;
        for (const Arrived& record : ArrivedIn("manufactor")) {
            found.push_back(record.message);
        }
        return found;
    };
    constexpr std::size_t kPassed = logClient::cAuditBound::kPassed;
    // The traces let through and the one of the other peer arrive at once. The rest are held back
    // and counted until the interval is over.
    ASSERT_TRUE(RunUntil([&] { return texts().size() >= kPassed + 1; }));
    // Moving the clock by the whole interval ends it and brings out one more record, the summary.
    fwk::cClock::Advance(logClient::cAuditBound::kIntervalMs);
    ASSERT_TRUE(RunUntil([&] { return texts().size() >= kPassed + 2; }));
    fwk::cClock::Release();
    std::vector<std::string> expected;
    // The expected texts are built from kPassed, so a different allowance needs no change here as
    // long as it stays below 20. Each text ends with the peer and the address of that attempt.
    for (std::size_t i = 1; i <= kPassed; ++i) {
        expected.push_back("guess " + std::to_string(i) + " (viewer from " +
                           address(static_cast<int>(i)) + ")");
    }
    expected.push_back("guess of emt (emt from 10.0.0.8)");
    // The summary counts what was held back, 20 less those let through. Both times are equal
    // because the clock did not move between the attempts. The last text is number 20, an even
    // one, and so carries the second address.
    expected.push_back(std::to_string(20 - kPassed) +
                       " more between 2026-01-01T00:00:00Z and 2026-01-01T00:00:00Z, the last: "
                       "guess 20 (viewer from 10.0.0.9)");
    EXPECT_EQ(texts(), expected);
    for (const Arrived& record : ArrivedIn("manufactor")) {
        EXPECT_EQ(record.subjectId, "TESTMOD/LogBusTest.cpp-906");
    }
}

// A peer that fails in many ways at once gets no more records for it: its traces of every
// call site share its few of a minute. The process's own traces and an administrator's
// keep their few per call site.
TEST_F(LogBus, TracesOfOnePeerShareItsFewOverEveryCallSite) {
    fwk::cClock::Set(1767225600000LL); // 2026-01-01T00:00:00Z
    cLogClient client(&m_service);
    NiceMock<MockLogClientProtocol> protocol;
    logClient::RegisterLogClient(&client);
    Connect(client, protocol);
    const auto traceAt = [](int site, const std::string& text) {
        // The site number becomes part of the trace id, giving 910 to 913. File and line are the
        // same for all four, so the id is what makes them separate call sites here.
        fwk::cTracepoint::Call("TESTMOD", "91" + std::to_string(site), 1, text, "",
                               "/src/box/Probe.cpp", 7);
    };
    constexpr std::size_t kPassed = logClient::cAuditBound::kPassed;
    constexpr int kSites = 4;
    // The 24 failures go round the four sites, six to each. If each site had its own allowance for
    // the peer, more than kPassed of them would arrive.
    for (int i = 0; i < 6 * kSites; ++i) {
        const fwk::cTraceSubject peer(fwk::cTraceSubject::Peer("emt", "10.0.0.8"));
        traceAt(i % kSites, "failure " + std::to_string(i));
    }
    for (int site = 0; site < kSites; ++site) {
        // The process's own trace has to come before the administrator's subject is created,
        // because that subject covers everything up to the end of the round.
        traceAt(site, "own");
        // The third argument marks the peer as an administrator, which gives its traces an
        // allowance per call site.
        const fwk::cTraceSubject admin(fwk::cTraceSubject::Peer("root", "10.0.0.1", true));
        traceAt(site, "admin's");
    }
    const auto arrived = [this] { return ArrivedIn("manufactor").size(); };
    // Expected are kPassed records of the peer, four of the process and four of the administrator.
    // After the interval one summary follows for all sites of the peer together.
    ASSERT_TRUE(RunUntil([&] { return arrived() >= kPassed + 2 * kSites; }));
    fwk::cClock::Advance(logClient::cAuditBound::kIntervalMs);
    ASSERT_TRUE(RunUntil([&] { return arrived() >= kPassed + 2 * kSites + 1; }));
    fwk::cClock::Release();
    std::size_t ofEmt = 0;
    std::size_t own = 0;
    std::size_t admins = 0;
    std::string summary;
    for (const Arrived& record : ArrivedIn("manufactor")) {
        if (record.message.find("(emt from 10.0.0.8)") != std::string::npos) {
            ++ofEmt;
            // Each match overwrites the one before, so the variable ends up with the last record
            // to arrive, which is the summary. It is found by the same search because it quotes
            // the last failure together with its peer.
            summary = record.message;
        } else if (record.message == "own") {
            ++own;
        } else if (record.message == "admin's (root from 10.0.0.1)") {
            ++admins;
        }
    }
    EXPECT_EQ(ofEmt, kPassed + 1);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    // The number is 24 less the failures let through.
    EXPECT_EQ(summary.rfind(std::to_string(6 * kSites - kPassed) + " more between ", 0), 0u)
        << summary;
    EXPECT_EQ(own, static_cast<std::size_t>(kSites));
    EXPECT_EQ(admins, static_cast<std::size_t>(kSites));
}

// The queue has room for 21. Twenty records and five traces come before the last record; treated
// alike, these 26 entries would push out the five oldest records. All 21 records have to arrive in
// order, and none of the traces does.
TEST_F(LogBus, QueuedTraceRecordsNeverPushOutRealRecords) {
    cLogClient client(&m_service);
    NiceMock<MockLogClientProtocol> protocol;
    logClient::RegisterLogClient(&client);
    for (int i = 1; i <= 20; ++i) {
        logClient::CreateAuditRecord("system", "info", "Log.Read", "record " + std::to_string(i));
    }
    for (int i = 0; i < 5; ++i) {
        FWK_TRACE("TESTMOD", "905", 1, "failure while the log is away", "");
    }
    logClient::CreateAuditRecord("system", "info", "Log.Read", "record 21");
    Connect(client, protocol);
    ASSERT_TRUE(RunUntil([this] { return ArrivedIn("system").size() >= 21; }));
    const std::vector<Arrived> records = ArrivedIn("system");
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(records[i].message, "record " + std::to_string(i + 1));
    }
    EXPECT_EQ(ArrivedFrom("TESTMOD/LogBusTest.cpp-905"), nullptr);
}

TEST_F(LogBus, TracesMadeWhileARecordIsWrittenAreNotRecordedAgain) {
    cLogClient client(&m_service);
    NiceMock<MockLogClientProtocol> protocol;
    logClient::RegisterLogClient(&client);
    Connect(client, protocol);

    // Too large for a frame: its send fails and traces, inside the hook.
    FWK_TRACE("TESTMOD", "902", 1, std::string(fwk::cChannel::kMaxFrame + 1, 'x'), "");
    // This trace shows that the hook works again after the failed send and that the connection has
    // survived it.
    FWK_TRACE("TESTMOD", "903", 1, "after", "");
    ASSERT_TRUE(RunUntil([this] { return ArrivedFrom("TESTMOD/LogBusTest.cpp-903") != nullptr; }));

    // The oversized record, queued, is given up on the next connection instead of
    // holding back the records behind it.
    client.Stop();
    // The count is read before the restart, so the wait ends with the new connection and not with
    // the old one.
    const int connects = m_connects;
    client.Start();
    ASSERT_TRUE(RunUntil([&] { return m_connects > connects; }));
    // The record made here can arrive only if the oversized one no longer blocks the queue.
    FWK_TRACE("TESTMOD", "904", 1, "later", "");
    ASSERT_TRUE(RunUntil([this] { return ArrivedFrom("TESTMOD/LogBusTest.cpp-904") != nullptr; }));

    EXPECT_EQ(ArrivedFrom("TESTMOD/LogBusTest.cpp-902"), nullptr);
    for (const Arrived& record : m_arrived) {
        // The failed send traces a message with this beginning. If that trace were recorded while
        // the hook is still at work, writing one record could lead to the next without end.
        EXPECT_EQ(record.message.rfind("message cannot be sent", 0), std::string::npos);
    }
}

TEST(LogClientAnswers, AnAnswerWithAnotherObjectIsAnInvalidResponseObject) {
    // The object is passed by pointer and declared first, so it outlives the service that answers
    // with it.
    const fwk::s_string notAResponse("not a response");
    fwktest::ScriptedService service("LOG::SET-RES", "", &notAResponse);
    const unsigned short port = fwktest::FreePort();
    ASSERT_TRUE(service.Start(port));
    fwk::fwkProperties().SetStringForKey("log.sap", "127.0.0.1:" + std::to_string(port));
    fwk::cService owner;
    cLogClient client(&owner);
    // The client has read its address in its constructor, so the property can be removed at once.
    // This test does not use the fixture and has to clean up the process-wide value itself.
    fwk::fwkProperties().RemoveKey("log.sap");
    NiceMock<MockLogClientProtocol> protocol;
    client.SetProtocol(&protocol);
    client.Start();
    ASSERT_TRUE(fwktest::RunUntil({&owner}, [&] { return client.IsConnected(); }));
    std::string error;
    // The answer has the expected message type, yet its object is a string and not a response. The
    // call must report this as a failure with its own reason instead of treating any answer as
    // success.
    EXPECT_FALSE(client.SetLogSync(fwk::s_uuid::Create(), "system", 10, error));
    EXPECT_EQ(error, "invalid response object");
}

TEST_F(LogBus, RequestsOfAnotherClientNameAreNotServed) {
    // A strict mock fails the test on any call, so a request that gets through to the protocol is
    // noticed even without an expectation.
    StrictMock<MockLogServerProtocol> strict;
    m_server->SetProtocol(&strict);
    cRawClient stranger(&m_service, "otherClient");
    stranger.Start();
    ASSERT_TRUE(RunUntil([&] { return !stranger.received.empty(); }));

    fwk::cMsg record("LOG::CREATE-AUDIT-RECORD-REQ");
    record.AssignObject(Record("stranger"));
    // A positive result shows that the message was sent. That nothing is served is therefore
    // decided on the receiving side.
    EXPECT_GT(stranger.Send(record), 0);
    fwk::cMsg set("LOG::SET-REQ");
    set.SetTid(fwk::s_uuid::Create());
    set.AssignObject(new journalIO::ccLog());
    EXPECT_GT(stranger.Send(set), 0);
    ASSERT_TRUE(RunUntil([this] { return m_service.unserved.size() >= 2; }));
    EXPECT_EQ(m_service.unserved,
              (std::vector<std::string>{"LOG::CREATE-AUDIT-RECORD-REQ", "LOG::SET-REQ"}));
    // The one message is the notice of the connection; neither request was answered.
    EXPECT_EQ(stranger.received.size(), 1u);
}

TEST_F(LogBus, WhileBoundToOneClientASecondIsNotServed) {
    // The first connection uses up the only bind, so the second client connects without having the
    // stub behind it.
    m_service.binds = 1;
    cLogClient first(&m_service);
    cLogClient second(&m_service);
    NiceMock<MockLogClientProtocol> firstProtocol;
    NiceMock<MockLogClientProtocol> secondProtocol;
    Connect(first, firstProtocol);
    // The client's report of its connection does not prove that the service side has handled it.
    // Waiting for the count to reach 0 makes sure that the first client holds the stub before the
    // second one starts.
    ASSERT_TRUE(RunUntil([this] { return m_service.binds == 0; }));
    Connect(second, secondProtocol);

    // The unbound client sends first, so the record that arrives is chosen by the binding and not
    // by the order of sending.
    second.CreateAuditRecord("system", "info", "Log.Read", "", fwk::cData(), "from second");
    first.CreateAuditRecord("system", "info", "Log.Read", "", fwk::cData(), "from first");
    ASSERT_TRUE(RunUntil([this] { return !ArrivedIn("system").empty(); }));
    // The two records travel over separate connections, so their order is not fixed and each gets
    // its own wait.
    ASSERT_TRUE(RunUntil([this] { return !m_service.unserved.empty(); }));
    ASSERT_EQ(ArrivedIn("system").size(), 1u);
    EXPECT_EQ(ArrivedIn("system")[0].message, "from first");
    EXPECT_EQ(m_service.unserved, std::vector<std::string>{"LOG::CREATE-AUDIT-RECORD-REQ"});
}

TEST_F(LogBus, SetAndClearAreAnsweredWithTheOutcomeAndTheirTransactionId) {
    EXPECT_CALL(m_serverProtocol, OnSetLogSync(m_server, "system", 7u, _))
        .WillOnce(testing::Return(true));
    // The request carries no security context, and the protocol is told so by a null pointer. The
    // text put into error and the false result must both come back in the answer.
    EXPECT_CALL(m_serverProtocol, OnClearLogSync(m_server, nullptr, "consumer", _))
        .WillOnce(
            [](cLogServer*, secureIO::ccSecurityContext*, const std::string&, std::string& error) {
                error = "not now";
                return false;
            });
    // The stub serves this client name, unlike the one in the test with the stranger. The bare
    // client makes the raw answers visible, with their types and transaction ids.
    cRawClient client(&m_service, "logClient");
    client.Start();
    ASSERT_TRUE(RunUntil([&] { return !client.received.empty(); }));

    // A request without its payload is not answered.
    fwk::cMsg bare("LOG::SET-REQ");
    bare.SetTid(fwk::s_uuid::Create());
    client.Send(bare);
    auto* setLog = new journalIO::ccLog();
    setLog->SetDomain("system");
    setLog->SetMaxCount(7);
    fwk::cMsg set("LOG::SET-REQ");
    set.SetTid(fwk::s_uuid::Create());
    set.AssignObject(setLog);
    client.Send(set);
    auto* clearLog = new journalIO::ccLog();
    clearLog->SetDomain("consumer");
    fwk::cMsg clear("LOG::CLEAR-REQ");
    clear.SetTid(fwk::s_uuid::Create());
    clear.AssignObject(clearLog);
    client.Send(clear);

    ASSERT_TRUE(RunUntil([&] { return client.received.size() >= 3; }));
    // One notice of the connection and two answers.
    ASSERT_EQ(client.received.size(), 3u);
    const fwk::cMsg& setAnswer = client.received[1];
    EXPECT_EQ(setAnswer.GetType(), "LOG::SET-RES");
    // The transaction id of the request is returned unchanged, which lets a client match answers
    // to requests.
    EXPECT_EQ(setAnswer.GetTid(), set.GetTid());
    ASSERT_NE(setAnswer.GetObject<sysk::ccResponse>(), nullptr);
    EXPECT_TRUE(setAnswer.GetObject<sysk::ccResponse>()->GetSuccess());
    EXPECT_EQ(setAnswer.GetObject<sysk::ccResponse>()->GetIndic(), "");
    const fwk::cMsg& clearAnswer = client.received[2];
    EXPECT_EQ(clearAnswer.GetType(), "LOG::CLEAR-RES");
    EXPECT_EQ(clearAnswer.GetTid(), clear.GetTid());
    ASSERT_NE(clearAnswer.GetObject<sysk::ccResponse>(), nullptr);
    EXPECT_FALSE(clearAnswer.GetObject<sysk::ccResponse>()->GetSuccess());
    EXPECT_EQ(clearAnswer.GetObject<sysk::ccResponse>()->GetIndic(), "not now");
}

TEST_F(LogBus, AQueryIsAnsweredWhenTheServiceSendsItsResult) {
    cLogClient client(&m_service);
    NiceMock<MockLogClientProtocol> protocol;
    Connect(client, protocol);

    // The service answers the first query with two records, the second with a refusal.
    EXPECT_CALL(m_serverProtocol, OnQueryLog(m_server, _, _, "system", _))
        .WillOnce([](cLogServer* server, const fwk::s_uuid& tid,
                     secureIO::ccSecurityContext* context, const std::string& domain,
                     fwk::s_map_string_string* params) {
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(context->GetUserName(), "anna");
            ASSERT_NE(params, nullptr);
            EXPECT_EQ(params->ToString(""), "limit=5");
            auto* entries = new fwk::s_list_iserialize();
            entries->push_back(Record("one"));
            entries->push_back(Record("two"));
            // The list goes to the server with this call and is not released here.
            EXPECT_TRUE(server->SendQueryResult(tid, domain, true, "", entries));
        })
        .WillOnce([](cLogServer* server, const fwk::s_uuid& tid, secureIO::ccSecurityContext*,
                     const std::string& domain, fwk::s_map_string_string* params) {
            // Absent parameters arrive as null and not as an empty map.
            EXPECT_EQ(params, nullptr);
            EXPECT_TRUE(server->SendQueryResult(tid, domain, false, "denied", nullptr));
        });
    std::vector<std::string> answers;
    ON_CALL(protocol, OnQueryLogResponse)
        .WillByDefault([&answers](cLogClient*, const fwk::s_uuid& tid, const std::string& domain,
                                  bool success, const std::string& error,
                                  fwk::s_list_iserialize* entries) {
            std::string text = tid.ToString("") + " " + domain + " " + (success ? "ok" : "failed") +
                               " " + error + " ";
            // A null list is written as "none", which keeps a refusal apart from a successful
            // query without entries.
            text += entries != nullptr ? std::to_string(entries->size()) : "none";
            answers.push_back(text);
        });

    auto* context = new secureIO::ccSecurityContext();
    context->Init("anna", "secret", "ADMIN");
    auto* params = new fwk::s_map_string_string();
    params->SetAt(std::string("limit"), std::string("5"));
    const fwk::s_uuid first = fwk::s_uuid::Create();
    const fwk::s_uuid second = fwk::s_uuid::Create();
    EXPECT_TRUE(client.QueryLog(first, context, "system", params));
    EXPECT_TRUE(client.QueryLog(second, context, "system", nullptr));
    // Both stay the caller's.
    EXPECT_EQ(context->GetRefCount(), 1);
    EXPECT_EQ(params->GetRefCount(), 1);
    context->Release();
    params->Release();

    ASSERT_TRUE(RunUntil([&] { return answers.size() >= 2; }));
    // The two spaces surround the empty error text, and 2 is the number of entries.
    EXPECT_EQ(answers[0], first.ToString("") + " system ok  2");
    EXPECT_EQ(answers[1], second.ToString("") + " system failed denied none");
}

} // namespace
