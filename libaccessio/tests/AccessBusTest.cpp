// The access client and the access stub over loopback, both in this process: every
// asynchronous request reaches the service and its answer the owner, with its
// transaction id; strangers, missing payloads and missing protocols.
#include "accessio/RoleAddChangeRequest.h"
#include "accessio/RoleAddChangeResponse.h"
#include "accessio/RoleDeleteRequest.h"
#include "accessio/RoleDeleteResponse.h"
#include "accessio/RoleValidateRequest.h"
#include "accessio/RoleValidateResponse.h"
#include "accessio/UserAddChangeRequest.h"
#include "accessio/UserAddChangeResponse.h"
#include "accessio/UserDeleteRequest.h"
#include "accessio/UserDeleteResponse.h"
#include "accessio/UserInfoRequest.h"
#include "accessio/UserInfoResponse.h"
#include "accessio/UserValidatePasswordRequest.h"
#include "accessio/UserValidatePasswordResponse.h"
#include "accessio/UserValidateRequest.h"
#include "accessio/UserValidateResponse.h"
#include "accessio/userClient.h"
#include "accessio/userServer.h"
#include "mocks/MockUserClientProtocol.h"
#include "mocks/MockUserServerProtocol.h"

#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TraceCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace accessIO;
using testing::_;
using testing::IsNull;
using testing::NotNull;

namespace {

// The access service: one stub as a member, serving every "userClient" channel.
class cAccessService : public fwk::cService {
public:
    cAccessService() { stub.SetProtocol(&protocol); }
    // DeInit runs here, while the stub and the mock still exist; the base destructor would come
    // only after both are gone.
    ~cAccessService() override { DeInit(); }
    // Messages the stub declines end up in this default handler. The tests use it as proof that a
    // message arrived without being served.
    void InitMessageMap() override { AddEntry("_DEFAULT_", &cAccessService::Unserved, nullptr); }
    void Unserved(fwk::cMsg& msg) { unserved.push_back(msg.GetType()); }
    bool Saw(const std::string& name) const {
        return std::find(unserved.begin(), unserved.end(), name) != unserved.end();
    }

    testing::StrictMock<userServer::MockUserServerProtocol> protocol;
    // Declared after protocol, so it is destroyed first and its protocol pointer stays valid for
    // its whole life. Its constructor registers with this service, whose base part is already
    // built by then.
    userServer::cUserServer stub{this};
    std::vector<std::string> unserved;
};

// Service and protocol in one object: the client lives on the service part and reports to the mock
// part. StrictMock makes any callback without an expectation fail the test.
class cOwner : public fwk::cService,
               public testing::StrictMock<userClient::MockUserClientProtocol> {
public:
    cOwner() { client.SetProtocol(this); }
    // As a member it is destroyed before the base classes, so its destructor can still unregister
    // from the service.
    userClient::cUserClient client{this};
};

// Fills every verdict answer with true and the request's kind as reason.
template <typename Request, typename Response> auto Answer(const char* reason) {
    // The pointer is captured by value because the lambda outlives this call; callers pass string
    // literals, which last long enough. Checking the request here covers the expectations that
    // have no argument matchers.
    return [reason](Request* request, Response* response) {
        ASSERT_NE(request, nullptr);
        response->SetResponseValue(true);
        response->SetReason(reason);
    };
}

// GoogleTest builds a new fixture for each test, so every test has its own port, service and
// owner.
class AccessBus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_service.Init("keyward", m_port));
        // cUserClient reads the address while it is constructed, so the property has to exist only
        // around the creation of the owner. It is removed again because another test in this
        // process expects the built-in default address.
        fwk::fwkProperties().SetStringForKey("keyward.sap", Sap());
        m_owner = std::make_unique<cOwner>();
        fwk::fwkProperties().RemoveKey("keyward.sap");
    }
    std::string Sap() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The expectation is set before Start, since the strict mock would reject an unexpected
    // OnConnect. A failed ASSERT in this helper ends only the helper, not the test that called it.
    void Connect() {
        bool connected = false;
        EXPECT_CALL(*m_owner, OnConnect(&m_owner->client)).WillOnce([&] { connected = true; });
        m_owner->client.Start();
        ASSERT_TRUE(Run([&] { return connected; }));
    }
    bool Run(const std::function<bool()>& done) {
        // Client and service share one thread, so both loops must be turned here for a message to
        // cross between them.
        return fwktest::RunUntil({&m_service, m_owner.get()}, done);
    }

    unsigned short m_port = fwktest::FreePort();
    cAccessService m_service;
    // Declared last and so destroyed first: the client goes away while the service it talks to
    // still exists.
    std::unique_ptr<cOwner> m_owner;
};

// All eight requests are open at the same time, each with a tid of its own. Every expectation
// names one callback and one tid, so an answer sent to the wrong callback or with another
// request's tid fails the test.
TEST_F(AccessBus, EveryAsyncRequestIsAnsweredThroughItsOwnCallbackWithItsTid) {
    Connect();
    auto& server = m_service.protocol;
    // Checking the role name and requesting user shows that the payload's content crossed the
    // connection, not just its type.
    EXPECT_CALL(server, OnRoleAddChangeRequest(NotNull(), NotNull()))
        .WillOnce([](ccRoleAddChangeRequest* request, ccRoleAddChangeResponse* response) {
            EXPECT_EQ(request->GetRole().GetRoleName(), "EMT");
            EXPECT_EQ(request->GetRequestUser(), "admin");
            response->SetResponseValue(true);
            response->SetReason("role");
        });
    EXPECT_CALL(server, OnRoleDeleteRequest)
        .WillOnce(Answer<ccRoleDeleteRequest, ccRoleDeleteResponse>("role delete"));
    EXPECT_CALL(server, OnRoleValidateRequest)
        .WillOnce(Answer<ccRoleValidateRequest, ccRoleValidateResponse>("role valid"));
    EXPECT_CALL(server, OnUserAddChangeRequest)
        .WillOnce(Answer<ccUserAddChangeRequest, ccUserAddChangeResponse>("user"));
    EXPECT_CALL(server, OnUserDeleteRequest)
        .WillOnce(Answer<ccUserDeleteRequest, ccUserDeleteResponse>("user delete"));
    EXPECT_CALL(server, OnUserInfoRequest(NotNull(), NotNull()))
        .WillOnce([](ccUserInfoRequest* request, ccUserInfoResponse* response) {
            // The user is built from the name in the request, so "bert" in the answer below proves
            // the round trip in both directions.
            User user(request->getUserName());
            user.SetUserRight(Relay_GetStatus_Allowed, Granted);
            response->setUser(user);
            response->setUserExists(true);
        });
    EXPECT_CALL(server, OnUserValidateRequest)
        .WillOnce(Answer<ccUserValidateRequest, ccUserValidateResponse>("user valid"));
    EXPECT_CALL(server, OnUserValidatePasswordRequest(NotNull(), NotNull()))
        .WillOnce(
            [](ccUserValidatePasswordRequest* request, ccUserValidatePasswordResponse* response) {
                // The verdict is true only if user and password both arrive unchanged; the client
                // side then checks for true.
                response->SetResponseValue(request->GetUser() == "anna" &&
                                           request->GetPassword() == "pa55");
            });

    // The index into tids is the link between the expectations and the sends below: tids[0]
    // belongs to the role change and tids[7] to the password check.
    std::vector<fwk::s_uuid> tids;
    for (int i = 0; i < 8; ++i) {
        tids.push_back(fwk::s_uuid::Create());
    }
    // Each client callback adds one, and the final wait ends when all eight have run.
    int answers = 0;
    auto& owner = *m_owner;
    // Used as the first matcher argument, so each callback must also name the client that received
    // the answer.
    userClient::cUserClient* client = &owner.client;
    EXPECT_CALL(owner, OnRoleAddChangeResponse(client, tids[0], NotNull()))
        .WillOnce([&](auto, auto, ccRoleAddChangeResponse* response) {
            EXPECT_EQ(response->GetReason(), "role");
            ++answers;
        });
    EXPECT_CALL(owner, OnRoleDeleteResponse(client, tids[1], NotNull())).WillOnce([&] {
        ++answers;
    });
    EXPECT_CALL(owner, OnRoleValidateResponse(client, tids[2], NotNull())).WillOnce([&] {
        ++answers;
    });
    EXPECT_CALL(owner, OnUserAddChangeResponse(client, tids[3], NotNull())).WillOnce([&] {
        ++answers;
    });
    EXPECT_CALL(owner, OnUserDeleteResponse(client, tids[4], NotNull())).WillOnce([&] {
        ++answers;
    });
    EXPECT_CALL(owner, OnUserInfoResponse(client, tids[5], NotNull()))
        .WillOnce([&](auto, auto, ccUserInfoResponse* response) {
            EXPECT_TRUE(response->getUserExists());
            EXPECT_EQ(response->getUser().GetUserName(), "bert");
            ++answers;
        });
    EXPECT_CALL(owner, OnUserValidateResponse(client, tids[6], NotNull())).WillOnce([&] {
        ++answers;
    });
    EXPECT_CALL(owner, OnUserValidatePasswordResponse(client, tids[7], NotNull()))
        .WillOnce([&](auto, auto, ccUserValidatePasswordResponse* response) {
            EXPECT_TRUE(response->GetResponseValue());
            ++answers;
        });

    // The requests are created with new and not deleted here, because each message takes over its
    // payload.
    auto* roleAdd = new ccRoleAddChangeRequest();
    roleAdd->SetRole(Role("EMT", false));
    roleAdd->SetRequestUser(fwk::s_string("admin"));
    EXPECT_TRUE(client->SendRoleAddChangeRequestAsync(tids[0], roleAdd));
    EXPECT_TRUE(client->SendRoleDeleteRequestAsync(tids[1], new ccRoleDeleteRequest()));
    EXPECT_TRUE(client->SendRoleValidateRequestAsync(tids[2], new ccRoleValidateRequest()));
    EXPECT_TRUE(client->SendUserAddChangeRequestAsync(tids[3], new ccUserAddChangeRequest()));
    EXPECT_TRUE(client->SendUserDeleteRequestAsync(tids[4], new ccUserDeleteRequest()));
    auto* info = new ccUserInfoRequest();
    info->setUserName("bert");
    EXPECT_TRUE(client->SendUserInfoRequestAsync(tids[5], info));
    EXPECT_TRUE(client->SendUserValidateRequestAsync(tids[6], new ccUserValidateRequest()));
    auto* password = new ccUserValidatePasswordRequest();
    password->SetUser("anna");
    password->SetPassword("pa55");
    EXPECT_TRUE(client->SendUserValidatePasswordRequestAsync(tids[7], password));
    // The sends above only report that the messages were sent; the callbacks are awaited here,
    // while both loops turn.
    ASSERT_TRUE(Run([&] { return answers == 8; }));
}

// A request without payload still reaches the owner's operation, with a null request and a
// response ready to fill, and the client still gets an answer.
TEST_F(AccessBus, RequestWithoutPayloadIsAnsweredAsTheServiceFilledIt) {
    Connect();
    EXPECT_CALL(m_service.protocol, OnUserDeleteRequest(IsNull(), NotNull()))
        .WillOnce([](ccUserDeleteRequest*, ccUserDeleteResponse* response) {
            // Only the reason is set. The verdict keeps its default, which the client sees as
            // false.
            response->SetReason("invalid request");
        });
    const fwk::s_uuid tid = fwk::s_uuid::Create();
    bool answered = false;
    EXPECT_CALL(*m_owner, OnUserDeleteResponse(_, tid, NotNull()))
        .WillOnce([&](auto, auto, ccUserDeleteResponse* response) {
            EXPECT_FALSE(response->GetResponseValue());
            EXPECT_EQ(response->GetReason(), "invalid request");
            answered = true;
        });
    // The null request becomes a message with a name and tid but no object.
    EXPECT_TRUE(m_owner->client.SendUserDeleteRequestAsync(tid, nullptr));
    ASSERT_TRUE(Run([&] { return answered; }));
}

// A channel whose client name is "roleClient" is refused by the stub. The request must arrive at
// the service, must not reach the strict protocol mock and must not be answered.
TEST_F(AccessBus, RequestsOfAnotherClientNameGetNoAnswer) {
    fwk::cService others;
    fwktest::RecordingClient stranger(&others, "roleClient", m_port);
    stranger.Start();
    ASSERT_TRUE(fwktest::RunUntil({&m_service, &others},
                                  [&] { return stranger.Find("TEST::ON-CONNECT") != nullptr; }));
    fwk::cMsg request(msgName_UserInfoRequest);
    request.SetTid(fwk::s_uuid::Create());
    request.AssignObject(new ccUserInfoRequest());
    EXPECT_GT(stranger.Send(request), 0);
    // Waiting for the default handler rules out an empty success: without it, a request lost on
    // the way would also produce no answer.
    ASSERT_TRUE(fwktest::RunUntil({&m_service, &others},
                                  [&] { return m_service.Saw(msgName_UserInfoRequest); }));
    // One more turn of both loops: an answer, had there been one, would have arrived.
    fwktest::RunUntil(
        {&m_service, &others}, [] { return false; }, 200);
    EXPECT_EQ(stranger.Find(msgName_UserInfoResponse), nullptr);
}

// With no protocol, ProcessMsg traces and returns false, so the request falls through to the
// service's default handler, which is what the wait below looks for.
TEST_F(AccessBus, StubWithoutProtocolTracesAndAnswersNothing) {
    m_service.stub.SetProtocol(nullptr);
    Connect();
    // Capturing starts after the connection is up, just before the request whose trace matters.
    fwktest::TraceCapture traces;
    EXPECT_TRUE(m_owner->client.SendRoleDeleteRequestAsync(fwk::s_uuid::Create(),
                                                           new ccRoleDeleteRequest()));
    ASSERT_TRUE(Run([&] { return m_service.Saw(msgName_RoleDeleteRequest); }));
    // The list is searched instead of counted, so other traces recorded meanwhile do not disturb
    // the test.
    bool traced = false;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        traced = traced || (entry.module == "SYSK" && entry.id == "160" &&
                            entry.text == "IUserServerProtocol not implemented");
    }
    EXPECT_TRUE(traced);
}

TEST_F(AccessBus, SyncRequestWithoutAnAnswerFailsAndLeavesTheResponse) {
    // The service's loop turns only while the client connects, so no answer can come.
    bool connected = false;
    EXPECT_CALL(*m_owner, OnConnect(_)).WillOnce([&] { connected = true; });
    m_owner->client.Start();
    ASSERT_TRUE(fwktest::RunUntil({&m_service, m_owner.get()}, [&] { return connected; }));
    ccRoleValidateResponse response;
    // A marker value: RequestSync copies into the response only on success, so it must still be
    // there after the failure.
    response.SetReason("untouched");
    // This call blocks the only thread, which also runs the service's loop, so the wait for an
    // answer has to fail.
    EXPECT_FALSE(
        m_owner->client.SendRoleValidateRequestSync(new ccRoleValidateRequest(), response));
    EXPECT_EQ(response.GetReason(), "untouched");
}

// The client is not started and points at a free port, so each way of sending fails at once or by
// its own wait, and the caller's output values must stay as they were.
TEST(UserClient, WithoutConnectionSyncFailsAndTheRightCheckSaysSo) {
    fwk::fwkProperties().SetStringForKey("keyward.sap",
                                         "127.0.0.1:" + std::to_string(fwktest::FreePort()));
    cOwner owner;
    fwk::fwkProperties().RemoveKey("keyward.sap");
    ccUserInfoResponse response;
    // Set to true beforehand so that an overwritten response would show up as false.
    response.setUserExists(true);
    EXPECT_FALSE(owner.client.SendUserInfoRequestSync(new ccUserInfoRequest(), response));
    EXPECT_TRUE(response.getUserExists());
    // Starts as Granted and is still Granted after the failed check, which is why callers must
    // look at the return value before using it.
    UserRightRightEnum granted = Granted;
    std::string error;
    EXPECT_FALSE(owner.client.CheckUserRight(fwk::s_uuid::Create(), "anna", Relay_Switch_Allowed,
                                             granted, error));
    EXPECT_EQ(error, "cUserClient::CheckUserRight SendUserInfoRequestSync failed");
    EXPECT_EQ(granted, Granted);
    EXPECT_FALSE(
        owner.client.SendUserDeleteRequestAsync(fwk::s_uuid::Create(), new ccUserDeleteRequest()));
}

// Messages are passed straight to DispatchMessage, so the dispatch rules are tested without a
// connection.
TEST(UserClient, TracesWithoutProtocolAndDropsAnswersWithoutPayload) {
    fwktest::TraceCapture traces;
    fwk::cService service;
    userClient::cUserClient client(&service);
    // No property is set here, so this is the client's built-in address. It depends on the other
    // tests removing "keyward.sap" after use.
    EXPECT_EQ(client.GetSap(), "127.0.0.1:3522");
    EXPECT_EQ(client.GetClientName(), "userClient");
    fwk::cMsg connect("KEYWARD::ON-CONNECT");
    // Without a protocol even a connect message is refused: one trace, and false as the result.
    EXPECT_FALSE(client.DispatchMessage(connect));
    // ASSERT is used because the next lines index the list; with too few entries the test must
    // stop here.
    ASSERT_EQ(traces.Entries().size(), 1u);
    EXPECT_EQ(traces.Entries()[0].module, "SYSK");
    EXPECT_EQ(traces.Entries()[0].id, "106");
    EXPECT_EQ(traces.Entries()[0].text, "IUserClientProtocol not implemented");

    testing::StrictMock<userClient::MockUserClientProtocol> owner;
    client.SetProtocol(&owner);
    // The mock is strict, so this also shows that a close message causes no other callback.
    EXPECT_CALL(owner, OnClose(&client));
    fwk::cMsg close("KEYWARD::ON-CLOSE");
    client.DispatchMessage(close);

    // An answer of another class, or none: traced, the owner learns nothing.
    fwk::cMsg wrong(msgName_UserInfoResponse);
    // The name selects the handler for user info, but the payload is a delete response, so the
    // typed lookup in Deliver yields null.
    wrong.AssignObject(new ccUserDeleteResponse());
    client.DispatchMessage(wrong);
    fwk::cMsg empty(msgName_RoleDeleteResponse);
    client.DispatchMessage(empty);
    // One trace from the missing protocol plus one for each of the two dropped answers makes
    // three. The strict mock confirms that the owner was not called for either.
    ASSERT_EQ(traces.Entries().size(), 3u);
    EXPECT_EQ(traces.Entries()[1].module, "SERVICE");
    EXPECT_EQ(traces.Entries()[1].id, "500");
    EXPECT_EQ(traces.Entries()[2].text, "invalid response");

    // The answer stays the message's: the owner borrows it and the message frees it.
    EXPECT_CALL(owner, OnUserDeleteResponse(&client, _, NotNull()));
    fwk::cMsg answer(msgName_UserDeleteResponse);
    auto* response = new ccUserDeleteResponse();
    answer.AssignObject(response);
    client.DispatchMessage(answer);
    // The count of 1 is the message's own reference, so delivery added none. The pointer can still
    // be read because answer is in scope; an owner that needs the data after the callback must
    // copy it.
    EXPECT_EQ(response->GetRefCount(), 1);
}

} // namespace
