// The event client and the event stub, both in this process over loopback; the
// stub's service verifies every message's security context.
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TraceCapture.h"
#include "mocks/MockEventClientProtocol.h"
#include "mocks/MockEventServerProtocol.h"
#include "mocks/MockVerifyContextProtocol.h"
#include "noticeio/cEventClient.h"
#include "noticeio/cEventServer.h"
#include "noticeio/ccEvent.h"
#include "secureio/ccSecurityContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using testing::_;
using testing::Return;

// Picks out the two messages that come from the connection itself. The default check of
// cEventService lets them pass even without a context.
bool IsConnection(const std::string& what) {
    return what == "SOCKET::CONNECT" || what == "SOCKET::CLOSE";
}

// Binds the stub to the first connection when asked to; registered before the stub.
class cBinder : public fwk::cMessageSink {
public:
    cBinder(fwk::cService* service, eventServer::cEventServer& stub)
        : cMessageSink(service, "binder"), m_stub(stub) {
        service->RegisterMessageSink(this);
    }
    bool ProcessMsg(fwk::cMsg& msg) override {
        // Works once: m_bound stays set, so later connections are left to the stub. The true from
        // InitWithMessage marks the connect as handled, so the stub does not report the same one a
        // second time.
        if (bindFirst && msg == "SOCKET::CONNECT" && !m_bound) {
            m_bound = true;
            return m_stub.InitWithMessage(msg);
        }
        return false;
    }
    bool bindFirst = false;

private:
    eventServer::cEventServer& m_stub;
    bool m_bound = false;
};

// The event service: connections pass its check, requests only with the context
// of "alice".
class cEventService : public fwk::cService,
                      public testing::NiceMock<secureIO::MockVerifyContextProtocol> {
public:
    cEventService() {
        stub.SetProtocol(&protocol);
        // A default action and not an expectation, so a test that says nothing about VerifyContext
        // gets this check, while another can still forbid the call with EXPECT_CALL.
        ON_CALL(*this, VerifyContext)
            .WillByDefault([this](const std::string& what, secureIO::ccSecurityContext* context,
                                  std::string& error) {
                // Recorded before the decision, so a context that is then refused is listed as
                // well. A message without a context leaves no entry, which keeps plain connects
                // out of the list.
                if (context != nullptr) {
                    checked.push_back(what + " " + context->GetUserName() + ":" +
                                      context->GetPassword());
                }
                if (IsConnection(what) ||
                    (context != nullptr && context->GetUserName() == "alice")) {
                    return true;
                }
                error = "refused";
                return false;
            });
    }
    // The destructor body runs before the members are destroyed, so the service is shut down while
    // the protocol, the binder and the stub still exist.
    ~cEventService() override { DeInit(); }
    // A message that no sink has taken ends in the default entry. The tests wait on this list,
    // since a message dropped by the stub calls nothing on the protocol.
    void InitMessageMap() override { AddEntry("_DEFAULT_", &cEventService::Unserved, nullptr); }
    void Unserved(fwk::cMsg& msg) { unserved.push_back(msg.GetType()); }
    bool Saw(const std::string& name) const {
        return std::find(unserved.begin(), unserved.end(), name) != unserved.end();
    }

    testing::NiceMock<eventServer::MockEventServerProtocol> protocol;
    // Declared before the stub so that it registers first and sees a connect before the stub does.
    // It only stores the reference, which is allowed although the stub is not constructed yet.
    cBinder binder{this, stub};
    eventServer::cEventServer stub{this};
    std::vector<std::string> unserved;
    std::vector<std::string> checked;
};

// A service with an event client as its member and a mock of the client's interface as its base,
// which is what lets the client's cast succeed. The member is destroyed before the bases, so the
// client can still unregister from the service.
class cOwner : public fwk::cService,
               public testing::NiceMock<eventClient::MockEventClientProtocol> {
public:
    eventClient::cEventClient client{this};
};

// Returns a new event whose one reference the caller hands on to a call or message that takes it
// over, so the tests do not release it themselves.
noticeIO::ccEvent* NewEvent(const std::string& id) {
    auto* event = new noticeIO::ccEvent;
    event->SetId(id);
    event->SetKey("Rel.Action");
    event->SetValue("relay_s1 on");
    event->SetLevel("info");
    return event;
}

// One event service on a free loopback port and one client set to that port. SetUp only starts the
// service; a test that needs the connection calls Connect.
class EventBus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Init("eventd", m_port));
        // The client reads this property in its constructor, so it has to be set before cOwner is
        // made. It can go right afterwards, which keeps this port out of clients made later.
        fwk::fwkProperties().SetStringForKey("event.sap", "127.0.0.1:" + std::to_string(m_port));
        m_owner = std::make_unique<cOwner>();
        fwk::fwkProperties().RemoveKey("event.sap");
    }
    // Waits for both ends, because a client that reports its connection does not prove that the
    // stub has accepted it. The expectations stand before Start so that neither call can be
    // missed, and WillOnce makes a second connect on either side a failure.
    void Connect() {
        bool connected = false;
        bool accepted = false;
        EXPECT_CALL(*m_owner, OnConnect(&m_owner->client)).WillOnce([&] { connected = true; });
        EXPECT_CALL(m_server.protocol, OnConnect(&m_server.stub)).WillOnce([&] {
            accepted = true;
        });
        m_owner->client.Start();
        ASSERT_TRUE(Run([&] { return connected && accepted; }));
    }
    bool Run(const std::function<bool()>& done) {
        return fwktest::RunUntil({&m_server, m_owner.get()}, done);
    }
    void SetContext(const std::string& user, const std::string& password) {
        auto* context = new secureIO::ccSecurityContext;
        context->Init(user, password, "SERVICE");
        m_owner->client.SetSecurityContext(context);
        // The client has taken its own reference, so the one from new is given back.
        context->Release();
    }

    unsigned short m_port = fwktest::FreePort();
    cEventService m_server;
    // Declared last, so the client is destroyed while the service still exists. It is a pointer
    // because it can be made only once SetUp has set the property.
    std::unique_ptr<cOwner> m_owner;
};

TEST_F(EventBus, VerifiedEventReachesTheServiceAndItsAnswerTheClient) {
    Connect();
    SetContext("alice", "secret");
    EXPECT_CALL(m_server.protocol, OnEvent(&m_server.stub, _))
        .WillOnce([&](eventServer::cEventServer* stub, noticeIO::ccEvent* event) {
            EXPECT_EQ(event->GetKey(), "Rel.Action");
            // The event belongs to the request, yet SendEventReceived takes a reference over, so
            // the callback adds one before it sends the event back.
            event->AddRef();
            EXPECT_TRUE(stub->SendEventReceived(event, "stored"));
        });
    std::string answered;
    EXPECT_CALL(*m_owner, OnSendEventResponse(&m_owner->client, _, "stored"))
        .WillOnce([&](eventClient::cEventClient*, noticeIO::ccEvent* event, const std::string&) {
            // An answer without an event also ends the wait below and then fails the comparison
            // with e1, which says more than a wait that runs out.
            answered = event != nullptr ? event->GetId() : "(none)";
        });
    EXPECT_TRUE(m_owner->client.SendEvent(NewEvent("e1")));
    ASSERT_TRUE(Run([&] { return !answered.empty(); }));
    EXPECT_EQ(answered, "e1");
    // The event carried the client's context to the check.
    EXPECT_EQ(m_server.checked, std::vector<std::string>{"EVENT::SEND-EVENT-REQ alice:secret"});
}

TEST_F(EventBus, EventWhoseContextIsRefusedNeverReachesTheService) {
    Connect();
    EXPECT_CALL(m_server.protocol, OnEvent).Times(0);
    EXPECT_CALL(*m_owner, OnSendEventResponse).Times(0);
    // Without a context, and with the context of someone else.
    EXPECT_TRUE(m_owner->client.SendEvent(NewEvent("e1")));
    // The request in the unserved list shows that the service has dealt with it. Without this wait
    // the two Times(0) expectations could hold merely because nothing had arrived yet.
    ASSERT_TRUE(Run([&] { return m_server.Saw("EVENT::SEND-EVENT-REQ"); }));
    SetContext("mallory", "guess");
    // This is true although the event will be refused: the result tells of the queueing, and the
    // check happens later at the other end.
    EXPECT_TRUE(m_owner->client.SendEvent(NewEvent("e2")));
    // The two entries are the two requests; the connect is not among them, since the stub handled
    // it.
    ASSERT_TRUE(Run([&] { return m_server.unserved.size() == 2; }));
}

TEST_F(EventBus, RequestWithoutAnEventIsReportedToTheService) {
    std::string reported;
    EXPECT_CALL(m_server.protocol, OnError(&m_server.stub, _))
        .WillOnce([&](eventServer::cEventServer*, const std::string& text) { reported = text; });
    // A bare client is needed, since cEventClient refuses a null event and so cannot send a
    // request without one. It uses the name eventClient, or the stub would drop its channel.
    fwktest::RecordingClient raw(m_owner.get(), "eventClient", m_port);
    raw.Start();
    ASSERT_TRUE(Run([&] { return raw.Find("TEST::ON-CONNECT") != nullptr; }));
    fwk::cMsg request("EVENT::SEND-EVENT-REQ");
    // The context lets the request pass the check and get as far as the missing event. The request
    // takes over the reference, so there is no Release here.
    auto* context = new secureIO::ccSecurityContext;
    context->Init("alice", "secret", "SERVICE");
    request.AssignSecurityContext(context);
    raw.Send(request);
    ASSERT_TRUE(Run([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, "syntax error while receiving event");
}

TEST_F(EventBus, ServesNoChannelOfAnotherClientName) {
    // The channel's client name is tested before the context, so the verifier is not asked even
    // once, not for the connect either.
    EXPECT_CALL(m_server, VerifyContext).Times(0);
    EXPECT_CALL(m_server.protocol, OnEvent).Times(0);
    fwktest::RecordingClient stranger(m_owner.get(), "noticeClient", m_port);
    stranger.Start();
    fwk::cMsg request("EVENT::SEND-EVENT-REQ");
    request.AssignObject(NewEvent("e1"));
    // The connect goes unserved as well. Waiting for it means the request is sent on a connection
    // the service has already seen.
    ASSERT_TRUE(Run([&] { return m_server.Saw("SOCKET::CONNECT"); }));
    stranger.Send(request);
    ASSERT_TRUE(Run([&] { return m_server.Saw("EVENT::SEND-EVENT-REQ"); }));
}

TEST_F(EventBus, BoundStubDropsRequestsOfAnotherConnection) {
    // Has to be set before Connect, so that the first client's channel is the one bound.
    m_server.binder.bindFirst = true;
    Connect();
    SetContext("alice", "secret");
    EXPECT_CALL(m_server.protocol, OnEvent).Times(0);
    cOwner second;
    // SetUp has removed the property again, so this client starts with the default address and
    // needs the port set by hand.
    second.client.SetSap("127.0.0.1:" + std::to_string(m_port));
    bool connected = false;
    EXPECT_CALL(second, OnConnect).WillOnce([&] { connected = true; });
    second.client.Start();
    ASSERT_TRUE(fwktest::RunUntil({&m_server, &second}, [&] { return connected; }));
    auto* context = new secureIO::ccSecurityContext;
    context->Init("alice", "secret", "SERVICE");
    second.client.SetSecurityContext(context);
    context->Release();
    // The client name fits and alice passes the check, so the bound channel is the only ground
    // left for dropping this request.
    EXPECT_TRUE(second.client.SendEvent(NewEvent("e2")));
    ASSERT_TRUE(fwktest::RunUntil({&m_server, &second},
                                  [&] { return m_server.Saw("EVENT::SEND-EVENT-REQ"); }));
}

TEST_F(EventBus, AnswerWithoutAReceiverFailsAndFreesTheEvent) {
    // No request has been accepted yet: nobody to answer.
    EXPECT_FALSE(m_server.stub.SendEventReceived(NewEvent("e1"), ""));
    EXPECT_FALSE(m_server.stub.SendEventReceived(nullptr, "late"));

    Connect();
    bool closed = false;
    EXPECT_CALL(m_server.protocol, OnClose(&m_server.stub)).WillOnce([&] { closed = true; });
    // Stopping the client closes the connection; the service gets SOCKET::CLOSE, and the stub lets
    // go of its receiver before it calls OnClose.
    m_owner->client.Stop();
    ASSERT_TRUE(Run([&] { return closed; }));
    // The accepted connect had made this client the receiver, so the result would not be false for
    // want of one without the close.
    EXPECT_FALSE(m_server.stub.SendEventReceived(NewEvent("e2"), ""));
}

TEST_F(EventBus, NullEventIsRefusedBeforeAnythingIsSent) {
    Connect();
    // The client is connected first, so the false cannot come from a missing connection.
    EXPECT_FALSE(m_owner->client.SendEvent(nullptr));
}

// The owner gives up its reference from inside OnClose, while ProcessMsg of the same stub is still
// running. This holds only as long as ProcessMsg uses no member of the stub after that call.
TEST(EventStubOnTheHeap, OwnerMayReleaseTheStubWhenItsConnectionCloses) {
    class cAcceptingService : public fwk::cService,
                              public testing::NiceMock<secureIO::MockVerifyContextProtocol> {
    public:
        cAcceptingService() { ON_CALL(*this, VerifyContext).WillByDefault(Return(true)); }
    };
    const unsigned short port = fwktest::FreePort();
    cAcceptingService server;
    testing::NiceMock<eventServer::MockEventServerProtocol> protocol;
    auto* stub = new eventServer::cEventServer(&server);
    stub->SetProtocol(&protocol);
    bool released = false;
    EXPECT_CALL(protocol, OnClose(stub)).WillOnce([&](eventServer::cEventServer* closing) {
        closing->Release();
        released = true;
    });
    ASSERT_TRUE(server.Init("eventd", port));
    fwk::cService clients;
    {
        // The client lives only in this block: leaving it ends the connection, which brings about
        // the close awaited below.
        fwktest::RecordingClient client(&clients, "eventClient", port);
        client.Start();
        ASSERT_TRUE(fwktest::RunUntil({&server, &clients},
                                      [&] { return client.Find("TEST::ON-CONNECT") != nullptr; }));
    }
    EXPECT_TRUE(fwktest::RunUntil({&server, &clients}, [&] { return released; }));
}

TEST(EventStub, ServiceWithoutAContextCheckHearsNothing) {
    fwktest::TraceCapture traces;
    const unsigned short port = fwktest::FreePort();
    fwk::cService server;
    ASSERT_TRUE(server.Init("eventd", port));
    // Strict, so any call on the protocol fails the test without an expectation for each method.
    testing::StrictMock<eventServer::MockEventServerProtocol> protocol;
    eventServer::cEventServer stub(&server);
    stub.SetProtocol(&protocol);
    fwk::cService clients;
    fwktest::RecordingClient client(&clients, "eventClient", port);
    client.Start();
    // The trace is the sign that a message reached the stub and was turned away: a plain
    // fwk::cService offers no verifier for the cast to find.
    auto traced = [&] {
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            if (entry.id == "133" && entry.text == "IVerifyContextProtocol nicht implementiert") {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(fwktest::RunUntil({&server, &clients}, traced));
    // The stub and the protocol are declared after the service and destroyed before it, so it is
    // shut down here while both still exist.
    server.DeInit();
}

TEST(EventClient, MessageWithoutOwnerInterfaceIsTracedAndNotHandled) {
    fwktest::TraceCapture traces;
    fwk::cService service;
    eventClient::cEventClient client(&service);
    fwk::cMsg answer("EVENT::SEND-EVENT-RES");
    // The plain service lacks the owner's interface, so the call returns before the message type
    // is looked at.
    EXPECT_FALSE(client.DispatchMessage(answer));
    ASSERT_FALSE(traces.Entries().empty());
    EXPECT_EQ(traces.Entries().back().text, "IEventClientProtocol not implemented");
}

} // namespace
