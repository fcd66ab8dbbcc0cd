// The log service stand-in as a process: a log client of this process hands it audit
// records, sets, clears and queries its logs, and finds them again after a restart.
// Clearing and reading take a user of the crypto service stand-in, added with the
// user command.
#include "peertest/AuditFile.h"
#include "peertest/CryptPeer.h"

#include "journalio/ILogClientProtocol.h"
#include "journalio/cLogClient.h"
#include "journalio/ccAuditRecord.h"
#include "journalio/ccLog.h"

#include "fwk/cChannel.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"
#include "fwk/s_list_iserialize.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "secureio/cCryptClient.h"
#include "secureio/ccSecurityContext.h"
#include "secureio/ccUser.h"
#include "secureio/ccUserAuthorization.h"
#include "syskit/ccResponse.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using logClient::cLogClient;

namespace {

struct QueryAnswer {
    fwk::s_uuid tid;
    bool success = false;
    std::string error;
    bool hasEntries = false;
    std::vector<std::string> messages;
};

// The owner of the log client in this process.
class cOwner : public logClient::ILogClientProtocol {
public:
    void OnConnect(cLogClient*) override { ++connects; }
    void OnClose(cLogClient*) override { ++closes; }
    void OnError(cLogClient*, const std::string& text) override { errors.push_back(text); }
    void OnQueryLogResponse(cLogClient*, const fwk::s_uuid& tid, const std::string&, bool success,
                            const std::string& error, fwk::s_list_iserialize* entries) override {
        QueryAnswer answer{tid, success, error, entries != nullptr, {}};
        if (entries != nullptr) {
            for (fwk::ISerialize* entry : *entries) {
                auto* record = dynamic_cast<journalIO::ccAuditRecord*>(entry);
                answer.messages.push_back(record != nullptr ? record->GetMessage() : "?");
            }
        }
        answers.push_back(answer);
    }
    int connects = 0;
    int closes = 0;
    std::vector<std::string> errors;
    std::vector<QueryAnswer> answers;
};

// A bare client of another name.
class cStranger : public fwk::cServiceClient {
public:
    cStranger(fwk::cService* service, const std::string& sap)
        : cServiceClient(service, "otherClient", sap, "RAW::ON-CONNECT", "RAW::ON-CLOSE") {
        service->RegisterMessageSink(this);
    }
    bool DispatchMessage(fwk::cMsg&) override {
        connected = true;
        return true;
    }
    bool connected = false;
};

struct Context {
    const char* user;
    const char* password;
    const char* role;
};

std::vector<std::string> Messages(int from, int to) {
    std::vector<std::string> messages;
    for (int i = from; i <= to; ++i) {
        messages.push_back("record " + std::to_string(i));
    }
    return messages;
}

// A crypto service in this process whose user checks a test scripts: a check of a
// name gets that name's answers, each under the request's transaction id or under
// another one (an answer that comes late, to an earlier check).
class cScriptedCrypt : public fwk::cMessageSink {
public:
    struct Answer {
        std::string user;
        std::string role;
        bool ownTid;
    };
    explicit cScriptedCrypt(fwk::cService* service) : cMessageSink(service, "scripted-crypt") {
        service->RegisterMessageSink(this);
    }
    bool ProcessMsg(fwk::cMsg& msg) override {
        auto* asked = msg.GetObject<secureIO::ccUserAuthorization>();
        if (msg != "CRYPT::USER-AUTHORIZE-REQ" || asked == nullptr || msg.GetChannel() == nullptr) {
            return false;
        }
        for (const Answer& scripted : script[asked->GetName()]) {
            auto* user = new secureIO::ccUser();
            user->SetName(scripted.user);
            user->SetRole(scripted.role);
            auto* response = new sysk::ccResponse(true, 0, "");
            response->ShareObject(user);
            user->Release();
            fwk::cMsg answer("CRYPT::USER-AUTHORIZE-RES");
            answer.SetTid(scripted.ownTid ? msg.GetTid() : fwk::s_uuid::Create());
            answer.AssignObject(response);
            msg.GetChannel()->Send(answer);
        }
        return true;
    }
    std::map<std::string, std::vector<Answer>> script;
};

class Logd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peertest::AddUser(m_dir.Path(), "anna", "ADMIN", "anna's secret"));
        ASSERT_TRUE(peertest::AddUser(m_dir.Path(), "bert", "emt", "bert's secret"));
        m_crypt = std::make_unique<peertest::CryptPeer>(m_dir.Path());
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.SetStringForKey("bus.reconnect-ms", "50");
        properties.SetStringForKey("log.sap", Sap());
        m_client = std::make_unique<cLogClient>(&m_service);
        m_client->SetProtocol(&m_owner);
    }
    void TearDown() override {
        m_client.reset();
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.RemoveKey("bus.reconnect-ms");
        properties.RemoveKey("log.sap");
    }

    std::string Sap() const { return "127.0.0.1:" + std::to_string(m_port); }

    // `traceFile`: where its traces go instead of the test's standard error.
    void StartLogd(const std::vector<std::string>& more = {}, const std::string& traceFile = "") {
        std::vector<std::string> arguments{"-log.sap", Sap(), "-sysk.root", m_dir.Path(), "-crypt.sap",
                                           m_crypt->Sap(), "-scm.sap",
                                           "127.0.0.1:" + std::to_string(m_scmPort), "-trace.levels",
                                           "1"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        m_logd = std::make_unique<fwktest::ChildProcess>(fwktest::BinDir() + "/logd", arguments,
                                                         traceFile);
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
    }
    // Starts the client (again) and waits for its next connection.
    void Connect() {
        const int before = m_owner.connects;
        m_client->Start();
        ASSERT_TRUE(RunUntil([&] { return m_owner.connects > before; }));
    }
    // Starts logd again and waits for the client's reconnection.
    void Restart() {
        const int before = m_owner.connects;
        StartLogd();
        ASSERT_TRUE(RunUntil([&] { return m_owner.connects > before; }));
    }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        return fwktest::RunUntil({&m_service}, done, timeoutMs);
    }
    void Write(const std::string& domain, int from, int to) {
        for (int i = from; i <= to; ++i) {
            EXPECT_TRUE(m_client->CreateAuditRecord(domain, "info", "Log.Read", "", fwk::cData(),
                                                    "record " + std::to_string(i)));
        }
    }
    QueryAnswer Query(const std::string& domain, secureIO::ccSecurityContext* context) {
        const fwk::s_uuid tid = fwk::s_uuid::Create();
        const std::size_t before = m_owner.answers.size();
        EXPECT_TRUE(m_client->QueryLog(tid, context, domain, nullptr));
        EXPECT_TRUE(RunUntil([&] { return m_owner.answers.size() > before; }));
        if (m_owner.answers.size() <= before) {
            return QueryAnswer{};
        }
        EXPECT_EQ(m_owner.answers.back().tid, tid);
        return m_owner.answers.back();
    }
    QueryAnswer Query(const std::string& domain) { return Query(domain, m_anna.get()); }

    static std::shared_ptr<secureIO::ccSecurityContext> MakeContext(const Context& c) {
        auto* context = new secureIO::ccSecurityContext();
        context->Init(c.user, c.password, c.role);
        return std::shared_ptr<secureIO::ccSecurityContext>(
            context, [](secureIO::ccSecurityContext* held) { held->Release(); });
    }

    fwktest::TempDir m_dir;
    std::unique_ptr<peertest::CryptPeer> m_crypt;
    unsigned short m_port = fwktest::FreePort();
    unsigned short m_scmPort = fwktest::FreePort();
    fwk::cService m_service;
    cOwner m_owner;
    std::unique_ptr<cLogClient> m_client;
    std::unique_ptr<fwktest::ChildProcess> m_logd;
    std::shared_ptr<secureIO::ccSecurityContext> m_anna =
        MakeContext({"anna", "anna's secret", "ADMIN"});
};

TEST_F(Logd, RecordsWrittenBeforeTheServiceIsUpArriveInOrderOnceItIs) {
    m_client->Start();
    Write("consumer", 1, 25);
    EXPECT_FALSE(m_client->IsConnected());

    StartLogd();
    ASSERT_TRUE(RunUntil([&] { return m_owner.connects > 0; }));
    const QueryAnswer answer = Query("consumer");
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.error, "");
    // The queue kept the newest 21.
    EXPECT_EQ(answer.messages, Messages(5, 25));
}

TEST_F(Logd, SetClearAndQueryRoundTrips) {
    StartLogd();
    Connect();
    std::string error = "earlier";
    EXPECT_TRUE(m_client->SetLogSync(fwk::s_uuid::Create(), "system", 3, error));
    EXPECT_EQ(error, "");
    Write("system", 1, 5);
    Write("consumer", 1, 2);
    QueryAnswer answer = Query("system");
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.messages, Messages(3, 5));
    EXPECT_EQ(Query("consumer").messages, Messages(1, 2));

    EXPECT_FALSE(m_client->SetLogSync(fwk::s_uuid::Create(), "system", 0, error));
    EXPECT_EQ(error, "max count invalid");
    EXPECT_EQ(Query("system").messages, Messages(3, 5));

    // A user, but with another user's or a wrong password or role (none included),
    // or no user at all, may neither clear nor read.
    const Context refused[] = {{"anna", "bert's secret", "ADMIN"},
                               {"anna", "", "ADMIN"},
                               {"anna", "anna's secret", "EMT"},
                               {"anna", "anna's secret", ""},
                               {"carl", "anna's secret", "ADMIN"}};
    for (const Context& c : refused) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password + "/" + c.role);
        const auto context = MakeContext(c);
        EXPECT_FALSE(m_client->ClearLogSync(fwk::s_uuid::Create(), context.get(), "system", error));
        EXPECT_EQ(error, "access denied");
        answer = Query("system", context.get());
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.error, "access denied");
        EXPECT_FALSE(answer.hasEntries);
    }
    EXPECT_FALSE(m_client->ClearLogSync(fwk::s_uuid::Create(), nullptr, "system", error));
    EXPECT_EQ(error, "security context missing");
    EXPECT_EQ(Query("system", nullptr).error, "security context missing");
    EXPECT_EQ(Query("system").messages, Messages(3, 5));

    // A user whose role was given in lower case, acting in it.
    const auto bert = MakeContext({"bert", "bert's secret", "EMT"});
    EXPECT_TRUE(m_client->ClearLogSync(fwk::s_uuid::Create(), bert.get(), "system", error));
    EXPECT_EQ(error, "");
    answer = Query("system");
    EXPECT_TRUE(answer.success);
    EXPECT_TRUE(answer.hasEntries);
    EXPECT_TRUE(answer.messages.empty());
    EXPECT_EQ(Query("consumer").messages, Messages(1, 2));
}

TEST_F(Logd, TheAuthenticatedFlagAloneOpensNothing) {
    StartLogd();
    Connect();
    Write("system", 1, 1);
    secureIO::ccSecurityContext claimed;
    claimed.Init("anna", "guess", "ADMIN");
    fwk::cSerializeBuffer bytes;
    claimed.Serialize(bytes);
    std::vector<unsigned char> raw(bytes.Data(), bytes.Data() + bytes.Size());
    raw.back() = 1; // the flag is the last byte
    fwk::cSerializeBuffer forged(raw.data(), raw.size());
    auto* context = new secureIO::ccSecurityContext();
    ASSERT_TRUE(context->Deserialize(forged));
    ASSERT_TRUE(context->IsAuthenticated());

    std::string error;
    EXPECT_FALSE(m_client->ClearLogSync(fwk::s_uuid::Create(), context, "system", error));
    EXPECT_EQ(error, "access denied");
    EXPECT_EQ(Query("system", context).error, "access denied");
    context->Release();
    EXPECT_EQ(Query("system").messages, Messages(1, 1));
}

TEST_F(Logd, RecordsAndLimitsSurviveARestart) {
    StartLogd();
    Connect();
    std::string error;
    ASSERT_TRUE(m_client->SetLogSync(fwk::s_uuid::Create(), "system", 2, error));
    Write("system", 1, 3);
    EXPECT_EQ(Query("system").messages, Messages(2, 3));

    ASSERT_EQ(m_logd->Stop(SIGTERM, 10000), 0);
    ASSERT_TRUE(RunUntil([&] { return m_owner.closes > 0; }));
    struct stat file {};
    EXPECT_EQ(::stat(m_dir.File("log/audit.sqldb").c_str(), &file), 0);

    ASSERT_NO_FATAL_FAILURE(Restart());
    const QueryAnswer answer = Query("system");
    ASSERT_TRUE(answer.error.empty()) << answer.error;
    EXPECT_EQ(answer.messages, Messages(2, 3));
    Write("system", 4, 4);
    EXPECT_EQ(Query("system").messages, Messages(3, 4));
}

TEST_F(Logd, ABurstOfRecordsIsStoredWhole) {
    constexpr int kBurst = 30000;
    StartLogd({"-log.max-count", std::to_string(kBurst)});
    Connect();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_dir.File("log/audit.sqldb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    Write("system", 1, kBurst);
    // A generous wait: sanitizers on a busy machine slow the burst down many times.
    EXPECT_TRUE(fwktest::RunUntil({&m_service}, [&] { return peertest::StoredAuditRecords(db) == kBurst; }, 60000))
        << peertest::StoredAuditRecords(db);
    sqlite3_close(db);
}

TEST_F(Logd, RequestsOfAnotherClientNameGetNoAnswer) {
    StartLogd();
    Connect();
    cStranger stranger(&m_service, Sap());
    stranger.Start();
    ASSERT_TRUE(RunUntil([&] { return stranger.connected; }));

    auto* log = new journalIO::ccLog();
    log->SetDomain("system");
    log->SetMaxCount(1);
    fwk::cMsg set("LOG::SET-REQ");
    set.SetTid(fwk::s_uuid::Create());
    set.AssignObject(log);
    fwk::cMsg reply;
    EXPECT_FALSE(stranger.SendSync(set, reply, 500, "LOG::SET-RES"));

    // The log client is still served, and the stranger's maximum was not applied.
    Write("system", 1, 2);
    std::string error;
    EXPECT_TRUE(m_client->SetLogSync(fwk::s_uuid::Create(), "consumer", 5, error));
    EXPECT_EQ(Query("system").messages, Messages(1, 2));
}

// Each check takes only the answer to its own request, about the user asked for, in a
// role: a duplicate or late answer for anna lets no one else in. The crypto service runs
// in this process and proves itself to logd only while a query's wait turns its loop:
// the first check waits for it.
TEST_F(Logd, OnlyTheAnswerToItsOwnRequestDecidesAContextCheck) {
    fwk::cService crypt;
    const unsigned short cryptPort = fwktest::FreePort();
    ASSERT_TRUE(crypt.Init("scripted-crypt", cryptPort));
    cScriptedCrypt scripted(&crypt);
    const cScriptedCrypt::Answer anna{"anna", "ADMIN", true};
    scripted.script["anna"] = {anna, anna, {"anna", "ADMIN", false}};
    scripted.script["mallory"] = {{"mallory", "", true}};
    scripted.script["eve"] = {{"anna", "ADMIN", true}};
    scripted.script["bert"] = {{"anna", "ADMIN", false}, {"bert", "EMT", true}};
    StartLogd({"-crypt.sap", "127.0.0.1:" + std::to_string(cryptPort)});
    Connect();
    Write("system", 1, 1);

    const auto query = [&](const Context& c) {
        const auto context = MakeContext(c);
        const fwk::s_uuid tid = fwk::s_uuid::Create();
        const std::size_t before = m_owner.answers.size();
        EXPECT_TRUE(m_client->QueryLog(tid, context.get(), "system", nullptr));
        EXPECT_TRUE(fwktest::RunUntil({&m_service, &crypt},
                                      [&] { return m_owner.answers.size() > before; }, 20000));
        return m_owner.answers.size() > before && m_owner.answers.back().success;
    };
    EXPECT_TRUE(query({"anna", "anna's secret", "ADMIN"}));
    EXPECT_FALSE(query({"mallory", "guess", ""}));
    EXPECT_FALSE(query({"eve", "guess", "ADMIN"}));
    EXPECT_FALSE(query({"bert", "bert's secret", "ADMIN"}));
    EXPECT_TRUE(query({"bert", "bert's secret", "EMT"}));
}

// A query that comes before logd has reached the crypto service waits for it as long as
// a user check may take: it is served once the crypto service proves itself within that
// wait, and is answered "crypt service not reachable" when it does not, never "access
// denied". A stopped crypto service takes logd's connection but proves nothing.
struct EarlyCase {
    const char* name;
    bool listens; // the crypto service's access point is open, the service stopped
    bool goesOn;  // the stopped crypto service goes on once the query waits
};

class LogdEarlyQuery : public Logd, public testing::WithParamInterface<EarlyCase> {};

TEST_P(LogdEarlyQuery, WaitsForTheCryptoServiceWithinTheUserCheck) {
    const EarlyCase c = GetParam();
    const int cryptd = m_crypt->Pid();
    if (c.listens) {
        ASSERT_EQ(::kill(cryptd, SIGSTOP), 0);
    }
    const std::string traces = m_dir.File("logd.trace");
    StartLogd({"-trace.levels", "0,1", "-crypt.sap",
               c.listens ? m_crypt->Sap() : "127.0.0.1:" + std::to_string(fwktest::FreePort())},
              traces);
    Connect();
    Write("system", 1, 1);
    const fwk::s_uuid tid = fwk::s_uuid::Create();
    ASSERT_TRUE(m_client->QueryLog(tid, m_anna.get(), "system", nullptr));
    const auto traced = [&](const std::string& text) {
        fwk::cData bytes;
        return fwk::cFile::ReadAll(traces, bytes) &&
               bytes.ToByteString().find(text) != std::string::npos;
    };
    EXPECT_TRUE(fwktest::WaitUntil(
        [&] { return traced("context of anna waits for the crypto service"); }, 10000));
    if (c.goesOn) {
        ASSERT_EQ(::kill(cryptd, SIGCONT), 0);
    }
    // The wait for the crypto service and the user check each take at most the check's
    // own bound.
    EXPECT_TRUE(RunUntil([&] { return !m_owner.answers.empty(); },
                         2 * cryptClient::cCryptClient::kVerifyWaitMs));
    ::kill(cryptd, SIGCONT);
    ASSERT_EQ(m_owner.answers.size(), 1u);
    const QueryAnswer& answer = m_owner.answers[0];
    EXPECT_EQ(answer.tid, tid);
    if (c.goesOn) {
        EXPECT_TRUE(answer.success);
        EXPECT_EQ(answer.error, "");
        EXPECT_EQ(answer.messages, Messages(1, 1));
    } else {
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.error, "crypt service not reachable");
        EXPECT_FALSE(answer.hasEntries);
    }
    // Once the crypto service is reached, the same context is checked as always.
    if (c.listens) {
        EXPECT_EQ(Query("system").messages, Messages(1, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Logd, LogdEarlyQuery,
    testing::Values(EarlyCase{"served_once_the_crypto_service_proves_itself", true, true},
                    EarlyCase{"not_reachable_while_it_proves_nothing", true, false},
                    EarlyCase{"not_reachable_with_no_crypto_service", false, false}),
    [](const testing::TestParamInfo<EarlyCase>& info) { return info.param.name; });

// The store keeps a few dozen logs: records and maximums of a new log past that bound,
// or with an overlong name, are refused, also after a restart; the box's own log
// classes are always taken.
TEST_F(Logd, ALogPastTheBoundIsRefused) {
    constexpr int kMaxLogs = 32;
    StartLogd();
    Connect();
    // The log classes count for nothing.
    Write("system", 1, 1);
    for (int i = 0; i < kMaxLogs; ++i) {
        Write("extra-" + std::to_string(i), 1, 1);
    }
    Write("extra-past", 1, 1);
    EXPECT_EQ(Query("extra-31").messages, Messages(1, 1));
    EXPECT_TRUE(Query("extra-past").messages.empty());
    EXPECT_EQ(Query("system").messages, Messages(1, 1));

    std::string error;
    EXPECT_FALSE(m_client->SetLogSync(fwk::s_uuid::Create(), "extra-set", 5, error));
    EXPECT_EQ(error, "too many logs");
    EXPECT_FALSE(m_client->SetLogSync(fwk::s_uuid::Create(), std::string(65, 'x'), 5, error));
    EXPECT_EQ(error, "log name invalid");
    EXPECT_TRUE(m_client->SetLogSync(fwk::s_uuid::Create(), "extra-0", 5, error)) << error;

    ASSERT_EQ(m_logd->Stop(SIGTERM, 10000), 0);
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_FALSE(m_client->SetLogSync(fwk::s_uuid::Create(), "extra-set", 5, error));
    EXPECT_EQ(error, "too many logs");
    Write("consumer", 1, 1);
    EXPECT_EQ(Query("consumer").messages, Messages(1, 1));
}

// Records that the service holds in memory are gone when it ends before it could store
// them, by kill -9 or by a stop: records that wait because its store cannot write
// (another connection holding the write lock stands for a full disk), and the records
// of a write that a slow disk holds (the commit delay). The next start writes the audit
// record that they may have been lost, with their number. A stop with nothing left says
// nothing.
enum class Store { kWrites, kRefuses, kSlow };

struct EndCase {
    const char* name;
    int signal;
    Store store;
    int lost; // records lost when the service ended; -1: none (no loss record)
};

class LogdEnd : public Logd, public testing::WithParamInterface<EndCase> {};

TEST_P(LogdEnd, WithRecordsHeldLeavesTheirLossRecorded) {
    const EndCase c = GetParam();
    // Each commit held 3 s: long enough to end the service in the middle of one.
    StartLogd(c.store == Store::kSlow ? std::vector<std::string>{"-log.commit-delay-ms", "3000"}
                                      : std::vector<std::string>{});
    Connect();
    Write("consumer", 1, 2);
    ASSERT_EQ(Query("consumer").messages, Messages(1, 2));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_dir.File("log/audit.sqldb").c_str(), &other), SQLITE_OK);
    if (c.store == Store::kRefuses) {
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    if (c.store == Store::kSlow) {
        // The records arrive while the service is busy, as they do during a slow write,
        // and are read in one turn: they go into one commit.
        ASSERT_EQ(::kill(m_logd->Pid(), SIGSTOP), 0);
    }
    Write("consumer", 3, 14);
    ASSERT_TRUE(m_client->WaitSent(5000));
    if (c.store == Store::kSlow) {
        ASSERT_EQ(::kill(m_logd->Pid(), SIGCONT), 0);
    }
    const std::string mark = m_dir.File("log/audit.sqldb.running");
    // The mark holds the records not stored, and the id of the newest one stored (the
    // second record), before a write and while they wait.
    if (c.store == Store::kWrites) {
        EXPECT_EQ(Query("consumer").messages, Messages(1, 14));
    } else {
        EXPECT_TRUE(RunUntil([&] {
            fwk::cData bytes;
            return fwk::cFile::ReadAll(mark, bytes) &&
                   bytes.ToByteString() == "0000000012 0000000000000000002\n";
        }));
    }
    EXPECT_EQ(m_logd->Stop(c.signal, 10000), c.signal == SIGKILL ? -SIGKILL : 0);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(fwk::cFile::Exists(mark), c.lost >= 0);

    ASSERT_NO_FATAL_FAILURE(Restart());
    const QueryAnswer answer = Query("system");
    ASSERT_TRUE(answer.error.empty()) << answer.error;
    if (c.lost < 0) {
        EXPECT_EQ(answer.messages, std::vector<std::string>{});
        EXPECT_EQ(Query("consumer").messages, Messages(1, 14));
    } else {
        EXPECT_EQ(answer.messages,
                  std::vector<std::string>{
                      "audit records may have been lost: the log service ended without a clean "
                      "stop, holding at least " +
                      std::to_string(c.lost) + " records not yet stored"});
        EXPECT_EQ(Query("consumer").messages, Messages(1, 2));
    }
    // Stopped cleanly with everything stored: the next start finds no mark.
    ASSERT_EQ(m_logd->Stop(SIGTERM, 10000), 0);
    EXPECT_FALSE(fwk::cFile::Exists(mark));
}

INSTANTIATE_TEST_SUITE_P(
    Logd, LogdEnd,
    testing::Values(EndCase{"killed_while_the_store_refuses", SIGKILL, Store::kRefuses, 12},
                    EndCase{"stopped_while_the_store_refuses", SIGTERM, Store::kRefuses, 12},
                    EndCase{"killed_during_a_slow_write", SIGKILL, Store::kSlow, 12},
                    EndCase{"stopped_during_a_slow_write", SIGTERM, Store::kSlow, -1},
                    EndCase{"stopped_with_everything_stored", SIGTERM, Store::kWrites, -1}),
    [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

} // namespace
