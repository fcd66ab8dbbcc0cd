/*
 * Checks how requests travel between clients and the kmb processor over local connections: whose
 * transactions a cancel or a closed connection ends, what happens to waiting requests, how refused
 * and malformed requests are answered, and what the client reports when an exchange fails. The
 * fixture keeps the processor's host and the peers in two services of one process. Its tests send
 * messages, then let both services run until a condition on a node, the host or a client's
 * received messages holds. The client tests set the global property kmbprocessor.sap before they
 * create their client, since each uses another port.
 */
#include "TestTree.h"

#include "fwk/GC.h"
#include "fwk/cChannel.h"
#include "fwk/cMessageSink.h"
#include "fwk/cPropertyList.h"
#include "fwk/s_map_string_string.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "kmb/cKmbClient.h"
#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbResourceNode.h"
#include "kmb/ccKmbNode.h"
#include "kmb/ccProcessRequest.h"
#include "secureio/ccSecurityContext.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>

namespace {

using kmbtest::TestFolder;

// A node that waits for its host, as the relays do, with the method "wait"; the test
// plays the host by calling Have().
class QueueNode : public kmb::cKmbResourceNode, public kmb::cKmbHostTransaction {
public:
    QueueNode() : cKmbResourceNode("QueueNode", "queue", "waits for the host") {}
    std::string TypeName() const override { return "QueueNode"; }
    bool InitWithKmbProcessor(kmb::cKmbProcessor* processor) override {
        if (!cKmbObject::InitWithKmbProcessor(processor)) {
            return false;
        }
        AddMethod("wait", "wait for the host", kmb::KmbHandler(&QueueNode::Wait), nullptr, nullptr);
        return true;
    }
    // Notes the request before trying to open the transaction, so ran lists the turns given,
    // whether or not opening succeeds. Processed here does not mean answered: the requester hears
    // nothing of success until Have() closes the transaction.
    kmb::ResourceProcessed Wait(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                secureIO::ccSecurityContext*, unsigned int,
                                fwk::s_map_string_string*, fwk::s_list_iserialize*) {
        ran.push_back(tid);
        return OpenHostTransaction("queue-wait", "wait", tid, channel) ? kmb::Processed
                                                                       : kmb::NotProcessed;
    }
    // Closes whichever transaction is open at that moment, with success and no objects. A test
    // must therefore know whose turn it is before calling it.
    void Have() { CloseHostTransaction(GetTransactionId(), true, "", nullptr); }

    // The requests whose turn came, in order.
    std::vector<fwk::s_uuid> ran;

protected:
    const char* DefaultElement() const override { return "queue"; }
    const char* VersionTraceId() const override { return "997"; }
};

// The processor on a test host with a real access point; resource clients in a
// second service of this process.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        fwk::fwkProperties().SetStringForKey("sysk.root", m_dir.Path());
        m_port = fwktest::FreePort();
        ASSERT_TRUE(m_host.Init("kmbtest", m_port));
        m_processor = new kmb::cKmbProcessor(&m_host);
        std::string error;
        ASSERT_TRUE(m_processor->Start("", error)) << error;
        // The object ids become the paths /one and /two, and m_folders keeps the same order: index
        // 0 is /one, index 1 is /two.
        for (const char* id : {"one", "two"}) {
            auto* folder = new TestFolder;
            folder->SetObjectId(id);
            folder->InitWithKmbProcessor(m_processor);
            m_processor->GetRoot()->AddChild(folder);
            m_folders.push_back(folder);
        }
        m_queue = new QueueNode;
        m_queue->InitWithKmbProcessor(m_processor);
        m_processor->GetRoot()->AddChild(m_queue);
    }
    void TearDown() override {
        m_processor->Stop(false);
        m_processor->Release();
    }

    // The caller deletes the client. A failed connection is recorded as a test failure but does
    // not stop the test, because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    fwktest::RecordingClient* Connect() {
        auto* client = new fwktest::RecordingClient(&m_peers, "kmbClient", m_port);
        client->Start();
        EXPECT_TRUE(Run([&] { return client->IsConnected(); }));
        return client;
    }
    // Runs both services, since a request and its answer cross from one to the other. The result
    // tells whether done became true before the time ran out, so a test can also expect false.
    bool Run(const std::function<bool()>& done, int timeoutMs = 5000) {
        return fwktest::RunUntil({&m_host, &m_peers}, done, timeoutMs);
    }
    // Each request gets a fresh tid, by which the tests later name it in a cancel and recognise it
    // in a node's records. The method travels in the query map and not in the path, because a path
    // with a query of its own is refused.
    static fwk::cMsg Request(const std::string& resource, const std::string& method) {
        fwk::cMsg msg("KMB::PROCESS-RESOURCE-REQ");
        msg.SetTid(fwk::s_uuid::Create());
        auto* query = new fwk::s_map_string_string;
        (*query)[fwk::s_string("method")] = fwk::s_string(method);
        msg.AssignObject(new kmb::ccProcessRequest("GET", resource, query, nullptr, 0));
        return msg;
    }
    // Gives null until a response has arrived. It searches all that the client has received, so a
    // test that sends more than once must clear received before the next request, or it would take
    // the earlier answer for the new one.
    static const kmb::ccProcessResponse* Answer(const fwktest::RecordingClient& client) {
        const fwk::cMsg* found = client.Find("KMB::PROCESS-RESOURCE-RES");
        return found != nullptr ? found->GetObject<kmb::ccProcessResponse>() : nullptr;
    }

    // Declared first and so destroyed last: the host and the peers are gone before the directory
    // that sysk.root names.
    fwktest::TempDir m_dir;
    unsigned short m_port = 0;
    kmbtest::TestHost m_host;
    fwk::cService m_peers;
    kmb::cKmbProcessor* m_processor = nullptr;
    std::vector<TestFolder*> m_folders;
    QueueNode* m_queue = nullptr;
};

// Each of two peers holds one open transaction on its own folder, so every event can be checked
// both on the transaction it must end and on the one it must leave alone.
TEST_F(BusTest, ClosingPeerCancelsExactlyItsTransactions) {
    fwktest::RecordingClient* first = Connect();
    fwktest::RecordingClient* second = Connect();
    fwk::cMsg a = Request("/one", "wait");
    fwk::cMsg b = Request("/two", "wait");
    first->Send(a);
    second->Send(b);
    ASSERT_TRUE(Run([&] {
        return m_folders[0]->TransactionIsActive() && m_folders[1]->TransactionIsActive();
    }));

    // Another peer's cancel and continue do not reach a transaction.
    fwk::cMsg cancel("KMB::PROCESS-RESOURCE-CANCEL");
    cancel.SetTid(a.GetTid());
    second->Send(cancel);
    // The probe follows the cancel on the same connection, so its answer shows that the cancel has
    // already been handled; without it, the empty list below could just mean that the cancel had
    // not arrived. The status request is answered although /two has a transaction open.
    fwk::cMsg probe = Request("/two", "status");
    second->Send(probe);
    ASSERT_TRUE(Run([&] { return Answer(*second) != nullptr; }));
    EXPECT_TRUE(m_folders[0]->cancelled.empty());

    // A time-out message from a peer is no time-out.
    fwk::cMsg forged("SMGWDATA::TRANSACTION-TIMEOUT");
    forged.SetTid(b.GetTid());
    second->Send(forged);
    fwk::cMsg probe2 = Request("/one", "status");
    // Drops the answer to the first probe, which would otherwise end the next wait at once.
    second->received.clear();
    second->Send(probe2);
    ASSERT_TRUE(Run([&] { return Answer(*second) != nullptr; }));
    EXPECT_TRUE(m_folders[1]->TransactionIsActive());

    // Closing the connection is the only event here: no cancel with the tid of a was sent by its
    // own peer. The folder must still learn of it, with that tid, while the second peer's
    // transaction stays open.
    first->Stop();
    delete first;
    ASSERT_TRUE(Run([&] { return !m_folders[0]->cancelled.empty(); }));
    EXPECT_EQ(a.GetTid(), m_folders[0]->cancelled.front());
    EXPECT_TRUE(m_folders[1]->cancelled.empty());
    EXPECT_TRUE(m_folders[1]->TransactionIsActive());

    // The peer's own cancel reaches its transaction.
    fwk::cMsg own("KMB::PROCESS-RESOURCE-CANCEL");
    own.SetTid(b.GetTid());
    second->Send(own);
    ASSERT_TRUE(Run([&] { return !m_folders[1]->cancelled.empty(); }));
    EXPECT_EQ(b.GetTid(), m_folders[1]->cancelled.front());
    EXPECT_FALSE(m_folders[1]->TransactionIsActive());
    delete second;
}

// A request waiting for a busy node's turn leaves the queue unanswered and never runs
// when its own peer cancels it or goes away; others' requests keep their turn.
TEST_F(BusTest, WaitingRequestsOfACancelOrAClosedPeerNeverRun) {
    fwktest::RecordingClient* first = Connect();
    fwktest::RecordingClient* second = Connect();
    fwk::cMsg open = Request("/queue", "wait");
    fwk::cMsg cancelled = Request("/queue", "wait");
    fwk::cMsg other = Request("/queue", "wait");
    fwk::cMsg left = Request("/queue", "wait");
    // Sent alone and awaited, so that this request holds the node and the next three have to wait.
    // Without the wait, the second peer's request could come first, as nothing orders messages of
    // different connections.
    first->Send(open);
    ASSERT_TRUE(Run([&] { return m_queue->TransactionIsActive(); }));
    first->Send(cancelled);
    second->Send(other);
    first->Send(left);
    // Three requests wait: cancelled and left from the first peer, other from the second. The
    // peer's own cancel brings the count to 2; closing the first peer withdraws left and gives
    // other its turn, which brings it to 0.
    ASSERT_TRUE(Run([&] { return m_queue->WaitingCount() == 3; }));

    const auto cancel = [](const fwk::cMsg& request) {
        fwk::cMsg message("KMB::PROCESS-RESOURCE-CANCEL");
        message.SetTid(request.GetTid());
        return message;
    };
    // Another peer's cancel takes nothing; the peer's own takes its request.
    fwk::cMsg foreign = cancel(cancelled);
    second->Send(foreign);
    fwk::cMsg own = cancel(cancelled);
    first->Send(own);
    ASSERT_TRUE(Run([&] { return m_queue->WaitingCount() == 2; }));

    // The first peer goes: its open transaction is cancelled, its waiting request
    // withdrawn, and the second peer's request has its turn.
    first->Stop();
    delete first;
    ASSERT_TRUE(Run([&] { return m_queue->ran.size() == 2; }));
    EXPECT_EQ(0u, m_queue->WaitingCount());
    EXPECT_EQ(other.GetTid(), m_queue->ran.back());
    // The open transaction now belongs to other, so closing it sends the second peer the answer
    // awaited next.
    m_queue->Have();
    ASSERT_TRUE(Run([&] { return Answer(*second) != nullptr; }));
    EXPECT_TRUE(Answer(*second)->HasSuccess());
    EXPECT_EQ(other.GetTid(), second->Find("KMB::PROCESS-RESOURCE-RES")->GetTid());
    // The full list proves that cancelled and left never had a turn, not even for a moment between
    // the other two.
    EXPECT_EQ((std::vector<fwk::s_uuid>{open.GetTid(), other.GetTid()}), m_queue->ran);
    delete second;
}

TEST_F(BusTest, RefusedContextNeverReachesTheTree) {
    // The host turns down the check with this text, and the client must get the same text back as
    // the reason.
    m_host.refusal = "no right";
    fwktest::RecordingClient* client = Connect();
    fwk::cMsg msg = Request("/one", "status");
    client->Send(msg);
    ASSERT_TRUE(Run([&] { return Answer(*client) != nullptr; }));
    EXPECT_FALSE(Answer(*client)->HasSuccess());
    EXPECT_EQ("no right", Answer(*client)->GetReason());
    // The host is asked with one text made of message name, verb and path with query, joined by @
    // signs.
    EXPECT_EQ("KMB::PROCESS-RESOURCE-REQ@GET@/one?method=status", m_host.checked.back());
    delete client;
}

// What a request causes is its HAN user's doing, from its address: traced as that user,
// who is trusted (an administrator) only once the host has checked the context.
TEST_F(BusTest, ARequestIsTracedAsItsUserAnAdministratorTrustedOnceChecked) {
    fwktest::RecordingClient* client = Connect();
    for (const auto& [role, trusted] :
         {std::pair<const char*, bool>{"CLS", false}, {"ADMIN", true}}) {
        // Without this, the second round would end its wait on the answer of the first and check
        // the subject too early.
        client->received.clear();
        fwk::cMsg msg = Request("/one", "status");
        msg.GetObject<kmb::ccProcessRequest>()->SetSource("10.0.0.7");
        auto* context = new secureIO::ccSecurityContext;
        context->Init("anna", "", role);
        msg.AssignSecurityContext(context);
        client->Send(msg);
        ASSERT_TRUE(Run([&] { return Answer(*client) != nullptr; })) << role;
        EXPECT_TRUE(Answer(*client)->HasSuccess()) << role;
        EXPECT_EQ(m_host.checkedAs.key, "user anna");
        EXPECT_EQ(m_host.checkedAs.text, "anna from 10.0.0.7");
        // The user is known during the check but not yet trusted, even as ADMIN. In the ADMIN
        // round checkedAs.trusted is false and statusAs.trusted is true; in the CLS round both are
        // false.
        EXPECT_FALSE(m_host.checkedAs.trusted) << role << ": not while the host checks";
        EXPECT_EQ(m_folders[0]->statusAs.key, "user anna");
        EXPECT_EQ(m_folders[0]->statusAs.trusted, trusted) << role;
    }
    EXPECT_EQ(fwk::cTraceSubject::Current().key, "") << "the request's subject has ended";
    delete client;
}

TEST_F(BusTest, MalformedRequestAndHostRefusingToSend) {
    fwktest::RecordingClient* client = Connect();
    // Carries no request object at all, yet the peer still gets an answer with a reason instead of
    // silence.
    fwk::cMsg empty("KMB::PROCESS-RESOURCE-REQ");
    client->Send(empty);
    ASSERT_TRUE(Run([&] { return Answer(*client) != nullptr; }));
    EXPECT_EQ("syntax error in request", Answer(*client)->GetReason());

    // The host's check reads verb and resource back from one text: a verb the resources
    // do not serve, or a path with a query of its own, never reaches it.
    for (const auto& [verb, resource, reason] :
         {std::tuple<const char*, const char*, const char*>{"GET@/one/", "/two", "verb not supported"},
          {"PUT", "/one", "verb not supported"},
          {"GET", "/one?method=status", "syntax error in request"}}) {
        client->received.clear();
        fwk::cMsg odd("KMB::PROCESS-RESOURCE-REQ");
        odd.SetTid(fwk::s_uuid::Create());
        // Joined with @ signs, the first case would end in GET@/one/@/two, which could be read as
        // a GET on /one/ although the resource is /two. The last case hides a method in the path
        // while the query map is null.
        odd.AssignObject(new kmb::ccProcessRequest(verb, resource, nullptr, nullptr, 0));
        client->Send(odd);
        ASSERT_TRUE(Run([&] { return Answer(*client) != nullptr; }));
        EXPECT_EQ(reason, Answer(*client)->GetReason()) << verb;
    }
    // Holds for all four requests above: each was answered before the host was asked.
    EXPECT_TRUE(m_host.checked.empty());

    client->received.clear();
    m_host.allowSend = false;
    fwk::cMsg msg = Request("/one", "status");
    client->Send(msg);
    // Silence can only be shown by letting time run out, so the wait is cut to 300 ms from the
    // default 5000.
    EXPECT_FALSE(Run([&] { return Answer(*client) != nullptr; }, 300));
    delete client;
}

TEST(KmbClient, DisconnectedSendReleasesOnce) {
    kmbtest::ClientOwner owner;
    fwk::fwkProperties().SetStringForKey("kmbprocessor.sap",
                                         "127.0.0.1:" + std::to_string(fwktest::FreePort()));
    kmb::cKmbClient client(&owner);
    client.SetProtocol(&owner);
    // Taken once the owner and the client exist, so a difference can come only from the calls
    // below. They take over the query, the list and the node in it even when they fail, and the
    // caller must not release them; the count has to return to this number after each call.
    const std::size_t before = fwk::GC::Count();
    auto* query = new fwk::s_map_string_string;
    auto* objects = new fwk::s_list_iserialize;
    objects->push_back(new kmb::ccKmbNode("x", "y"));
    EXPECT_FALSE(client.ProcessResource("GET", "/x", query, objects, nullptr, 0));
    EXPECT_EQ(before, fwk::GC::Count());
    std::string error;
    fwk::s_list_iserialize* answer = nullptr;
    EXPECT_FALSE(client.ProcessResourceSync("GET", "/x", new fwk::s_map_string_string, nullptr,
                                            &answer, error));
    EXPECT_EQ("no connection", error);
    EXPECT_EQ(before, fwk::GC::Count());
    EXPECT_FALSE(client.ProcessResourceCancel(fwk::s_uuid::Create()));
    // A missing schema file means no validation.
    EXPECT_TRUE(client.ValidateXsd(nullptr, error));
}

// Answers every request with the payload it is given, as a faulty processor might.
class AnsweringSink : public fwk::cMessageSink {
public:
    // Registers itself with the service and unregisters in the destructor, so the service must
    // outlive the sink. The test declares the service first for that reason.
    explicit AnsweringSink(fwk::cService* service) : cMessageSink(service, "answering") {
        service->RegisterMessageSink(this);
    }
    ~AnsweringSink() override { GetService()->UnRegisterMessageSink(this); }
    bool ProcessMsg(fwk::cMsg& msg) override {
        if (msg != "KMB::PROCESS-RESOURCE-REQ") {
            return false;
        }
        // The answer bears the tid of the request, so it belongs to a request the client really
        // sent; just the payload is of the wrong type.
        fwk::cMsg answer(reply);
        answer.SetTid(msg.GetTid());
        answer.AssignObject(new fwk::s_string("not a response"));
        msg.GetChannel()->Send(answer);
        return true;
    }
    // The message name of the next answer. A test changes it between requests to reach another
    // branch of the client with the same wrong payload.
    std::string reply = "KMB::PROCESS-RESOURCE-RES";
};

// Keeps what the client reports.
class RecordingOwner : public kmbtest::ClientOwner {
public:
    void OnCommunicationError(kmb::cKmbClient*, const fwk::s_uuid&,
                              const std::string& error) override {
        errors.push_back(error);
    }
    std::vector<std::string> errors;
};

TEST(KmbClient, AnswersWithoutTheirObjectAreCommunicationErrors) {
    fwk::cService processor;
    const unsigned short port = fwktest::FreePort();
    ASSERT_TRUE(processor.Init("fakeprocessor", port));
    AnsweringSink sink(&processor);
    RecordingOwner owner;
    fwk::fwkProperties().SetStringForKey("kmbprocessor.sap", "127.0.0.1:" + std::to_string(port));
    kmb::cKmbClient client(&owner);
    client.SetProtocol(&owner);
    client.Start();
    ASSERT_TRUE(fwktest::RunUntil({&processor, &owner}, [&] { return client.IsConnected(); }));
    // True here means that the request went out. The faulty answer comes later and shows up in the
    // owner's callback, unlike the unconnected client above, whose call itself returns false.
    EXPECT_TRUE(client.ProcessResource("GET", "/x", nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(fwktest::RunUntil({&processor, &owner}, [&] { return owner.errors.size() == 1; }));
    EXPECT_EQ("ccProcessResponse no data", owner.errors[0]);
    // Now the client is sent what looks like a request to itself. The error names the object that
    // this kind of message should have carried, so the two cases can be told apart.
    sink.reply = "KMB::PROCESS-REMOTERESOURCE-REQ";
    EXPECT_TRUE(client.ProcessResource("GET", "/x", nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(fwktest::RunUntil({&processor, &owner}, [&] { return owner.errors.size() == 2; }));
    EXPECT_EQ("ccProcessRequest no data", owner.errors[1]);
}

TEST_F(BusTest, SyncRequestTimesOutWhenNoAnswerComes) {
    // The processor runs in this process: while the client waits, nothing answers.
    kmbtest::ClientOwner owner;
    fwk::fwkProperties().SetStringForKey("kmbprocessor.sap", "127.0.0.1:" + std::to_string(m_port));
    kmb::cKmbClient client(&owner);
    client.SetProtocol(&owner);
    client.Start();
    // The connection is completed while the host still runs; otherwise the call below would fail
    // with "no connection" and not by its time limit.
    ASSERT_TRUE(fwktest::RunUntil({&m_host, &owner}, [&] { return client.IsConnected(); }));
    std::string error;
    fwk::s_list_iserialize* answer = nullptr;
    EXPECT_FALSE(client.ProcessResourceSync("GET", "/one", nullptr, nullptr, &answer, error));
    EXPECT_EQ("timeout", error);
    EXPECT_EQ(nullptr, answer);
}

} // namespace
