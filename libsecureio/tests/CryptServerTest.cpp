// The crypto service's stub on a real loopback bus inside this process: which
// channels it serves, the answers it gives at once, its reply operations, and the
// crypto client's reading of the answers that come back through its callbacks.
#include "ClientHost.h"
#include "mocks/MockCryptServerProtocol.h"

#include "secureio/cCryptServer.h"
#include "secureio/ccSecurityContext.h"
#include "secureio/ccSmCsr.h"
#include "secureio/ccUpdateSignaturVerify.h"
#include "secureio/ccUser.h"
#include "secureio/ccUserAuthorization.h"

#include "fwk/cPropertyList.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_list_iserialize.h"
#include "fwktest/Process.h"
#include "fwktest/TraceCapture.h"
#include "syskit/ccResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using cryptClient::cClientHost;
using cryptServer::cCryptServer;
using testing::_;
using testing::Invoke;
using testing::Return;

// The crypto service's side: binds its stub to every channel that connects, as a
// service with one client would, and records what the stub leaves to it.
class cServerHost : public fwk::cService {
public:
    // The stub needs a protocol to hand its requests to; without one it traces an error and leaves
    // the message unserved, as the test of the stub without protocol shows.
    cServerHost() : stub(this) { stub.SetProtocol(&protocol); }
    // Closing the channels still reaches this object's handlers.
    ~cServerHost() override { DeInit(); }
    // Messages the stub does not take fall through to "_DEFAULT_", which makes the list of
    // unserved names the proof that the stub declined a message. A closing channel ends up there
    // too, as "SOCKET::CLOSE".
    void InitMessageMap() override {
        AddEntry("SOCKET::CONNECT", &cServerHost::OnSocketConnect, nullptr);
        AddEntry("_DEFAULT_", &cServerHost::OnUnserved, nullptr);
    }
    std::size_t Unserved(const std::string& name) const {
        return static_cast<std::size_t>(std::count(unserved.begin(), unserved.end(), name));
    }

    // Declared before the stub, so it is destroyed after it and the stub's pointer to it stays
    // valid.
    testing::NiceMock<cryptServer::MockCryptServerProtocol> protocol;
    cCryptServer stub;
    int connects = 0;
    std::vector<std::string> unserved;

private:
    // Every new connection binds the stub again, so the channel that connected last is the one
    // served. The counter rises after the binding, so a test that sees it rise can rely on the
    // stub being bound.
    void OnSocketConnect(fwk::cMsg& msg) {
        EXPECT_TRUE(stub.InitWithMessage(msg));
        ++connects;
    }
    void OnUnserved(fwk::cMsg& msg) { unserved.push_back(msg.GetType()); }
};

// A client that sends whatever a test builds and keeps every answer.
class cRawClient : public fwk::cServiceClient {
public:
    // The name given here is the kind of client it says it is, and the stub decides by it whether
    // to serve the channel. The client must be registered as a sink for DispatchMessage to be
    // called.
    cRawClient(fwk::cService* service, const std::string& name, unsigned short port)
        : cServiceClient(service, name, "127.0.0.1:" + std::to_string(port), "RAW::ON-CONNECT",
                         "RAW::ON-CLOSE") {
        service->RegisterMessageSink(this);
    }
    // Its own connect notice is left out, so that the number of received messages equals the
    // number of answers while the channel is open. Returning true marks each message as handled.
    bool DispatchMessage(fwk::cMsg& msg) override {
        if (msg != "RAW::ON-CONNECT") {
            received.push_back(msg);
        }
        return true;
    }
    // Each request gets a new id, which is returned so that the test can match the answer to it. A
    // payload is passed as a new object that the caller does not release; null sends the request
    // without one.
    fwk::s_uuid Send(const std::string& name, fwk::ISerialize* payload) {
        fwk::cMsg request(name);
        const fwk::s_uuid tid = fwk::s_uuid::Create();
        request.SetTid(tid);
        request.AssignObject(payload);
        EXPECT_GT(cServiceClient::Send(request), 0);
        return tid;
    }
    std::vector<fwk::cMsg> received;
};

class CryptServer : public testing::Test {
protected:
    void SetUp() override {
        // The address must be set before Init, which reads it under the service's name, "crypt".
        fwk::fwkProperties().SetStringForKey("crypt.sap", "127.0.0.1:" + std::to_string(m_port));
        ASSERT_TRUE(m_server.Init("crypt", 0));
    }
    void TearDown() override { fwk::fwkProperties().RemoveKey("crypt.sap"); }

    // Both sides live in this process, so neither makes progress unless its loop is turned here. A
    // wait that turned one side alone would not see an answer arrive.
    bool Run(const std::function<bool()>& done) {
        return fwktest::RunUntil({&m_server, &m_clientSide}, done);
    }
    // A raw client whose channel the stub is bound to.
    void Bind(cRawClient& client) {
        // The count is taken before the client starts, so that a connection made at any moment
        // after that is noticed. Comparing with the earlier count and not with 0 lets one test
        // bind several clients in turn.
        const int connects = m_server.connects;
        client.Start();
        ASSERT_TRUE(Run([&] { return m_server.connects > connects; }));
    }
    // Waits for at least this many answers; a test that must rule out further ones checks the
    // exact size afterwards.
    bool Answered(cRawClient& client, std::size_t count) {
        return Run([&] { return client.received.size() >= count; });
    }

    unsigned short m_port = fwktest::FreePort();
    cServerHost m_server;
    fwk::cService m_clientSide;
};

TEST_F(CryptServer, ServesOnlyTheBoundChannelOfACryptClient) {
    EXPECT_CALL(m_server.protocol, OnGetRandomNumber(_, _, _)).Times(0);
    cRawClient stranger(&m_clientSide, "otherClient", m_port);
    Bind(stranger);
    stranger.Send("CRYPT::RANDOM-NUMBER-REQ", new fwk::s_basic_int<unsigned short, 1>(8));
    // The stub is bound to this channel, yet the request falls through because of the client's
    // name. Waiting for the unserved entry proves that the request arrived and was not merely
    // late.
    ASSERT_TRUE(Run([&] { return m_server.Unserved("CRYPT::RANDOM-NUMBER-REQ") == 1; }));

    cRawClient first(&m_clientSide, "cryptClient", m_port);
    Bind(first);
    // Binding the second client moves the stub away from the first, whose request below is then
    // the second unserved one although its name is right.
    cRawClient second(&m_clientSide, "cryptClient", m_port);
    Bind(second);
    first.Send("CRYPT::RANDOM-NUMBER-REQ", new fwk::s_basic_int<unsigned short, 1>(8));
    ASSERT_TRUE(Run([&] { return m_server.Unserved("CRYPT::RANDOM-NUMBER-REQ") == 2; }));
    // Checks here that no random number was asked for so far, and clears the expectation of zero
    // calls, which would otherwise remain beside the new one for the second client.
    testing::Mock::VerifyAndClearExpectations(&m_server.protocol);

    // The 8 from the request's payload must arrive as the count. The reply takes its id and tag
    // from the request, and by the id the client finds the answer to its question.
    EXPECT_CALL(m_server.protocol, OnGetRandomNumber(&m_server.stub, _, 8))
        .WillOnce(Invoke([](cCryptServer* server, fwk::cMsg& request, unsigned short count) {
            server->SendRandomNumber(new fwk::s_data(fwk::cData(std::string(count, 'r'))),
                                     request.GetTid(), request.GetTag());
        }));
    const fwk::s_uuid tid =
        second.Send("CRYPT::RANDOM-NUMBER-REQ", new fwk::s_basic_int<unsigned short, 1>(8));
    ASSERT_TRUE(Answered(second, 1));
    EXPECT_EQ(second.received[0].GetType(), "CRYPT::RANDOM-NUMBER-ACK");
    EXPECT_EQ(second.received[0].GetTid(), tid);
    EXPECT_TRUE(first.received.empty());
    EXPECT_TRUE(stranger.received.empty());
}

TEST_F(CryptServer, AnswersCheckAndUserRequestsAtOnceWithAResponse) {
    cRawClient client(&m_clientSide, "cryptClient", m_port);
    Bind(client);
    // The test holds this reference itself until the end, to check the count after the stub has
    // sent the user in an answer.
    auto* user = new secureIO::ccUser();
    user->SetName("anna");
    EXPECT_CALL(m_server.protocol, OnSetUserSync(_, _, _, _))
        .WillOnce(Invoke(
            [](cCryptServer*, const fwk::s_uuid&, secureIO::ccUser* set, std::string& error) {
                // Written from the received user's name, so the indication "anna is taken" also
                // proves that the request's payload reached the service.
                error = set->GetName() + " is taken";
                return false;
            }));
    EXPECT_CALL(m_server.protocol, OnUpdateSignaturVerifySync(_, _, _)).WillOnce(Return(true));
    // The two actions are used up in order: the first authorization is refused with a text, the
    // second returns the user.
    EXPECT_CALL(m_server.protocol, OnAuthorizedUserSync(_, _, _, _))
        .WillOnce(Invoke([](cCryptServer*, const fwk::s_uuid&, secureIO::ccUserAuthorization*,
                            std::string& error) -> secureIO::ccUser* {
            error = "refused";
            return nullptr;
        }))
        .WillOnce(Return(user));

    // The elements of a braced list are evaluated from left to right, so the requests leave in
    // this order and tids[i] belongs to row i of the table below. The first request sends a copy
    // of the user, which keeps the reference count of the original out of it.
    const fwk::s_uuid tids[] = {
        client.Send("CRYPT::SET-USER-REQ", new secureIO::ccUser(*user)),
        client.Send("CRYPT::UPDATE-SIGNATUR-VERIFY-REQ",
                    new secureIO::ccUpdateSignaturVerify("a", "b")),
        client.Send("CRYPT::USER-AUTHORIZE-REQ", new secureIO::ccUserAuthorization()),
        client.Send("CRYPT::USER-AUTHORIZE-REQ", new secureIO::ccUserAuthorization()),
    };
    ASSERT_TRUE(Answered(client, 4));
    // The operation's result becomes the success flag and its error text the indication. For an
    // authorization, success means that a user came back, and that user travels inside the
    // response.
    const struct {
        const char* name;
        bool success;
        const char* indication;
        bool withUser;
    } expected[] = {{"CRYPT::SET-USER-RES", false, "anna is taken", false},
                    {"CRYPT::UPDATE-SIGNATUR-VERIFY-RES", true, "", false},
                    {"CRYPT::USER-AUTHORIZE-RES", false, "refused", false},
                    {"CRYPT::USER-AUTHORIZE-RES", true, "", true}};
    for (int i = 0; i < 4; ++i) {
        const fwk::cMsg& answer = client.received[i];
        EXPECT_EQ(answer.GetType(), expected[i].name);
        EXPECT_EQ(answer.GetTid(), tids[i]);
        const auto* response = answer.GetObject<sysk::ccResponse>();
        // An ASSERT, because the lines after it follow the pointer.
        ASSERT_NE(response, nullptr) << i;
        EXPECT_EQ(response->GetSuccess(), expected[i].success) << i;
        EXPECT_EQ(response->GetIndic(), expected[i].indication) << i;
        EXPECT_EQ(response->GetObject<secureIO::ccUser>() != nullptr, expected[i].withUser) << i;
    }
    // The answer took a reference of its own and gave it back: the service's is left.
    EXPECT_EQ(user->GetRefCount(), 1);
    user->Release();
}

TEST_F(CryptServer, SecurityModuleRequestsWithoutPayloadAreRefusedAtOnce) {
    // The stub must answer these requests itself: the service's operations are not to be called
    // with a null payload.
    EXPECT_CALL(m_server.protocol, OnSmGenerateGzCsr(_, _, _)).Times(0);
    EXPECT_CALL(m_server.protocol, OnSmImportGzCert(_, _, _)).Times(0);
    EXPECT_CALL(m_server.protocol, OnSmImportIConfig(_, _, _)).Times(0);
    EXPECT_CALL(m_server.protocol, OnSmGenerateBzCsr(_, _, _)).Times(0);
    EXPECT_CALL(m_server.protocol, OnSmImportBzCert(_, _, _)).Times(0);
    EXPECT_CALL(m_server.protocol, OnGetRandomNumber(_, _, _)).Times(0);
    cRawClient client(&m_clientSide, "cryptClient", m_port);
    Bind(client);
    // Without its payload a random-number request is dropped without an answer.
    client.Send("CRYPT::RANDOM-NUMBER-REQ", nullptr);
    // Requests for a CSR are answered with an empty CSR object beside the error text; imports are
    // answered with the text alone.
    const struct {
        const char* request;
        const char* answer;
        const char* error;
        bool withCsr;
    } cases[] = {
        {"CRYPT::SM-GENERATE-GZ-CSR-REQ", "CRYPT::SM-GENERATE-GZ-CSR-ACK",
         "OnSmGenerateGzCsr: invalid parameter", true},
        {"CRYPT::SM-IMPORT-GZ-CERT-REQ", "CRYPT::SM-IMPORT-GZ-CERT-ACK",
         "OnSmImportGzCert: invalid parameter", false},
        {"CRYPT::SM-IMPORT-ICONFIG-REQ", "CRYPT::SM-IMPORT-ICONFIG-ACK",
         "OnSmImportIConfig: invalid parameter", false},
        {"CRYPT::SM-GENERATE-BZ-CSR-REQ", "CRYPT::SM-GENERATE-BZ-CSR-ACK",
         "OnSmGenerateBzCsr: invalid parameter", true},
        {"CRYPT::SM-IMPORT-BZ-CERT-REQ", "CRYPT::SM-IMPORT-BZ-CERT-ACK",
         "OnSmImportBzCert: invalid parameter", false},
    };
    std::vector<fwk::s_uuid> tids;
    for (const auto& c : cases) {
        tids.push_back(client.Send(c.request, nullptr));
    }
    ASSERT_TRUE(Answered(client, 5));
    // The random-number request was sent before the other five, so an answer to it would have made
    // six and taken the first place.
    ASSERT_EQ(client.received.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const fwk::cMsg& answer = client.received[i];
        EXPECT_EQ(answer.GetType(), cases[i].answer);
        EXPECT_EQ(answer.GetTid(), tids[i]);
        EXPECT_EQ(answer.GetErrorText(), cases[i].error);
        const auto* csr = answer.GetObject<secureIO::ccSmCsr>();
        EXPECT_EQ(csr != nullptr, cases[i].withCsr) << i;
        if (csr != nullptr) {
            EXPECT_TRUE(csr->GetWanTls().Empty() && csr->GetContainer().Empty());
        }
        // With a CSR this is the same object seen through its base. Without one, csr is null and
        // the line demands that the answer carries no object of any kind.
        EXPECT_EQ(answer.GetObject(), csr);
    }
}

TEST_F(CryptServer, ReplyOperationsSendOnTheBoundChannelOnly) {
    cRawClient client(&m_clientSide, "cryptClient", m_port);
    Bind(client);
    // Stays invalid until the challenge request reaches the service, which is what the wait below
    // looks for. As the challenge was sent last, the context request has passed by then too.
    fwk::s_uuid lastTid;
    EXPECT_CALL(m_server.protocol, OnCreateSignedSecurityContext(_, _));
    EXPECT_CALL(m_server.protocol, OnSmGenerateChallenge(_, _))
        .WillOnce(Invoke([&](cCryptServer*, fwk::cMsg& request) { lastTid = request.GetTid(); }));
    client.Send("CRYPT::CREATE-SIGNED-SECURITY-CONTEXT", new secureIO::ccSecurityContext());
    const fwk::s_uuid challengeTid = client.Send("CRYPT::SM-GENERATE-CHALLENGE-REQ", nullptr);
    ASSERT_TRUE(Run([&] { return lastTid.IsValid(); }));

    cCryptServer& stub = m_server.stub;
    // A signed context goes out with the id of the request that passed last.
    EXPECT_TRUE(stub.SendSignedSecurityContext(new secureIO::ccSecurityContext(), ""));
    EXPECT_TRUE(stub.SendRandomNumber(nullptr, challengeTid, nullptr));
    auto* list = new fwk::s_list_iserialize();
    // A second reference, so that the list can still be examined after the stub has been given the
    // first one.
    list->AddRef();
    // With an error text the list is not sent: the answer below arrives with the text and a null
    // object. The stub must release its reference all the same, which leaves the test's own as the
    // one counted.
    EXPECT_TRUE(stub.SendSmIConfigImported(challengeTid, list, "not imported"));
    EXPECT_EQ(list->GetRefCount(), 1);
    list->Release();
    // Answers the client would drop are not sent at all.
    EXPECT_FALSE(stub.SendSmChallenageGenerated(nullptr, challengeTid, nullptr));
    EXPECT_FALSE(stub.SendWakeUpSignaturVerifed(nullptr, challengeTid, nullptr));

    ASSERT_TRUE(Answered(client, 3));
    // Exactly three: the two calls that returned false put nothing on the channel.
    ASSERT_EQ(client.received.size(), 3u);
    EXPECT_EQ(client.received[0].GetType(), "CRYPT::SIGNED-SECURITY-CONTEXT");
    // The operation takes no id, so the answer carries that of the challenge request, which came
    // after the context request.
    EXPECT_EQ(client.received[0].GetTid(), challengeTid);
    // A null random number turns the answer into a rejection; no separate error flag is passed.
    EXPECT_EQ(client.received[1].GetType(), "CRYPT::RANDOM-NUMBER-REJ");
    EXPECT_EQ(client.received[1].GetObject(), nullptr);
    EXPECT_EQ(client.received[2].GetType(), "CRYPT::SM-IMPORT-ICONFIG-ACK");
    EXPECT_EQ(client.received[2].GetErrorText(), "not imported");
    EXPECT_EQ(client.received[2].GetObject(), nullptr);

    // The stub keeps its channel after the peer has gone, and sending on it fails.
    client.Stop();
    // The stub's failure is tested after the service has seen the channel close; before that, a
    // send could still have succeeded.
    ASSERT_TRUE(Run([&] { return m_server.Unserved("SOCKET::CLOSE") == 1; }));
    EXPECT_FALSE(stub.SendRandomNumber(new fwk::s_data(fwk::cData(std::string("late"))),
                                       challengeTid, nullptr));
}

TEST(CryptServerWithoutProtocol, TracesAndLeavesTheMessage) {
    fwk::cService service;
    cCryptServer stub(&service);
    // Created after the service and the stub, so the single entry expected below comes from
    // ProcessMsg.
    fwktest::TraceCapture traces;
    fwk::cMsg request("CRYPT::RANDOM-NUMBER-REQ");
    // False tells the caller that the message was not handled and may go to someone else.
    EXPECT_FALSE(stub.ProcessMsg(request));
    ASSERT_EQ(traces.Entries().size(), 1u);
    EXPECT_EQ(traces.Entries()[0].text, "ICryptServerProtocol not implemented");
    EXPECT_EQ(traces.Entries()[0].level, 1);
}

// The crypto client and the stub together: the answers to asynchronous requests
// reach the owner's callbacks.
class ClientAndStub : public CryptServer {
protected:
    // The base comes first: it stores the address that the client host reads on construction and
    // starts the service it connects to. The wait ends when the stub is bound, so a test may send
    // at once.
    void SetUp() override {
        CryptServer::SetUp();
        m_clientHost = std::make_unique<cClientHost>();
        const int connects = m_server.connects;
        m_clientHost->client.Start();
        ASSERT_TRUE(fwktest::RunUntil({&m_server, m_clientHost.get()},
                                          [&] { return m_server.connects > connects; }));
    }
    void TearDown() override {
        // The client goes first, while the service it is connected to still exists and its address
        // is still set.
        m_clientHost.reset();
        CryptServer::TearDown();
    }
    // Used in place of Run, which turns the loop of m_clientSide and not that of the client host
    // used here.
    bool RunBoth(const std::function<bool()>& done) {
        return fwktest::RunUntil({&m_server, m_clientHost.get()}, done);
    }

    std::unique_ptr<cClientHost> m_clientHost;
};

// The first two values after the name are what the service answers with, an error text and whether
// a context goes along. The last two are the callback the owner must get and the text that
// callback must deliver.
struct ContextCase {
    const char* name;
    const char* error;
    bool withContext;
    const char* slot;
    const char* reported;
};

void PrintTo(const ContextCase& c, std::ostream* out) {
    *out << c.name;
}

class SignedContextAnswer : public ClientAndStub,
                            public testing::WithParamInterface<ContextCase> {};

TEST_P(SignedContextAnswer, ReachesItsSlot) {
    const ContextCase& c = GetParam();
    // The service builds its answer from the request: the role "ADMIN" goes from the client's call
    // to the service and back, and the "Signed" case finds it again in the callback.
    EXPECT_CALL(m_server.protocol, OnCreateSignedSecurityContext(_, _))
        .WillOnce(Invoke([&](cCryptServer* server, secureIO::ccSecurityContext* context) {
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(context->GetUserName(), "anna");
            auto* answer = new secureIO::ccSecurityContext();
            answer->Init(context->GetUserName(), "", context->GetRole());
            // A context that is not sent has to be released here, since nobody else takes it over.
            if (!c.withContext) {
                answer->Release();
                answer = nullptr;
            }
            server->SendSignedSecurityContext(answer, c.error);
        }));
    std::string slot;
    std::string reported;
    cClientHost& host = *m_clientHost;
    // Each of the three callbacks records its own name and text, so an answer that reaches the
    // wrong one fails with a readable comparison and not with a wait that runs out.
    ON_CALL(host, OnSignedSecurityContext(&host.client, _))
        .WillByDefault(Invoke([&](auto*, secureIO::ccSecurityContext* context) {
            slot = "signed";
            reported = context->GetRole();
        }));
    ON_CALL(host, OnSecurityContextError(&host.client, _, _))
        .WillByDefault(Invoke([&](auto*, secureIO::ccSecurityContext*, const std::string& error) {
            slot = "context error";
            reported = error;
        }));
    ON_CALL(host, OnError(&host.client, _))
        .WillByDefault(Invoke([&](auto*, const std::string& error) {
            slot = "error";
            reported = error;
        }));
    host.client.CreateSignedSecurityContext("anna", "secret", "ADMIN");
    // The wait ends with the first callback, whichever it is; the slot is empty until then.
    ASSERT_TRUE(RunBoth([&] { return !slot.empty(); }));
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(reported, c.reported);
}

// An error with a context goes to OnSecurityContextError, an error without one to OnError. With
// neither, the client treats the answer as an error and supplies the text itself.
INSTANTIATE_TEST_SUITE_P(
    Answers, SignedContextAnswer,
    testing::Values(ContextCase{"Signed", "", true, "signed", "ADMIN"},
                    ContextCase{"RefusedWithContext", "refused", true, "context error", "refused"},
                    ContextCase{"RefusedWithout", "refused", false, "error", "refused"},
                    ContextCase{"NoContext", "", false, "error", "no security context in message"}),
    [](const testing::TestParamInfo<ContextCase>& info) { return std::string(info.param.name); });

TEST_F(ClientAndStub, SecurityModuleAnswersCarryTheCallersIdAndNoTag) {
    EXPECT_CALL(m_server.protocol, OnSmGenerateGzCsr(_, _, _))
        .WillOnce(Invoke([](cCryptServer* server, fwk::cMsg& request, auto*) {
            server->SendSmGzCsrGenerated(request.GetTid(), "no module", nullptr);
        }));
    // The caller chooses the id for these requests. The service replies with the id it found in
    // the request, and the callback must be given the same one.
    const fwk::s_uuid tid = fwk::s_uuid::Create();
    bool called = false;
    cClientHost& host = *m_clientHost;
    EXPECT_CALL(host, OnSmGzCsrGenerated(&host.client, tid, nullptr, "no module", nullptr))
        .WillOnce(Invoke([&](auto...) { called = true; }));
    // Filled beforehand, so that the empty string after the call shows that a successful send
    // clears the error.
    std::string error = "before";
    // True means just that the request was sent; the failure "no module" arrives later through the
    // callback.
    ASSERT_TRUE(host.client.SmGenerateGzCsr(tid, fwk::cData(std::string("pin")), fwk::cData(),
                                            fwk::cData(), fwk::cData(), error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(RunBoth([&] { return called; }));
}

} // namespace
