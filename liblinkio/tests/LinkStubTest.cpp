// The network stub and the client's notices, with both ends in this process over
// loopback.
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TraceCapture.h"
#include "linkio/cLinkClient.h"
#include "linkio/cLinkServer.h"
#include "linkio/ccNetEthernetInterface.h"
#include "linkio/ccNetFirewallPort.h"
#include "linkio/ccNetInterfaceStatus.h"
#include "mocks/MockLinkClientProtocol.h"
#include "mocks/MockLinkServerProtocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using testing::_;
using testing::DoAll;
using testing::Return;
using testing::SetArgReferee;

// The network service: its stub as a member, bound to whichever client connects
// when `bind` is set; what no stub takes is recorded.
class cNetService : public fwk::cService {
public:
    // The stub calls into the protocol mock by pointer, so the mock is declared before the stub
    // and outlives it.
    cNetService() { stub.SetProtocol(&protocol); }
    // The connections close while the stub and the records still exist.
    ~cNetService() override { DeInit(); }
    void InitMessageMap() override {
        // Takes each message that has no entry of its own and that the stub did not take,
        // SOCKET::CLOSE included; the tests use this as proof that a request arrived but was not
        // served.
        AddEntry("_DEFAULT_", &cNetService::Unserved, nullptr);
        AddEntry("SOCKET::CONNECT", &cNetService::OnSocketConnect, nullptr);
    }
    void OnSocketConnect(fwk::cMsg& msg) {
        // Counted even when binding is off, because Connect waits for this number to grow.
        ++connects;
        if (bind) {
            // Binding replaces the channel the stub served before, so the newest connection wins.
            stub.InitWithMessage(msg);
        }
    }
    void Unserved(fwk::cMsg& msg) { unserved.push_back(msg.GetType()); }
    bool Saw(const std::string& name) const {
        return std::find(unserved.begin(), unserved.end(), name) != unserved.end();
    }

    // NiceMock keeps calls without an expectation, such as OnConnect in tests that do not expect
    // it, from printing warnings.
    testing::NiceMock<linkServer::MockLinkServerProtocol> protocol;
    linkServer::cLinkServer stub{this};
    bool bind = true;
    int connects = 0;
    std::vector<std::string> unserved;
};

class LinkStub : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Init("net", m_port)); }

    // Returns once both ends have seen the connection. The client's own notice alone would not do,
    // since the server might not have bound its stub yet and would leave the first request
    // unserved.
    std::unique_ptr<fwktest::RecordingClient> Connect(const std::string& name) {
        auto client = std::make_unique<fwktest::RecordingClient>(&m_clients, name, m_port);
        // Read before Start, so the second client of a test waits for its own connection: with one
        // client already there, the count has to pass 1.
        const int before = m_server.connects;
        client->Start();
        EXPECT_TRUE(Run([&] {
            return client->Find("TEST::ON-CONNECT") != nullptr && m_server.connects > before;
        }));
        return client;
    }
    // Server and clients run in this one process, so both services have to be driven together
    // until done holds or the time is up.
    bool Run(const std::function<bool()>& done, int timeoutMs = 5000) {
        return fwktest::RunUntil({&m_server, &m_clients}, done, timeoutMs);
    }
    static fwk::cMsg Request(const std::string& name, fwk::ISerialize* payload) {
        fwk::cMsg msg(name);
        // A fresh id for each request lets a test match an answer to it.
        msg.SetTid(fwk::s_uuid::Create());
        msg.AssignObject(payload);
        return msg;
    }
    static linkIO::ccNetFirewallPort* Port(unsigned short port, const std::string& protocol) {
        auto* firewall = new linkIO::ccNetFirewallPort;
        firewall->SetLogicDev("eth0");
        firewall->SetIpPort(port);
        firewall->SetProtokoll(protocol);
        return firewall;
    }

    unsigned short m_port = fwktest::FreePort();
    cNetService m_server;
    fwk::cService m_clients;
};

TEST_F(LinkStub, DecodesEachRequestAndAnswersWithTheServiceText) {
    // Set before connecting, because binding the stub during the connect is what calls OnConnect.
    EXPECT_CALL(m_server.protocol, OnConnect(&m_server.stub));
    auto client = Connect("linkClient");

    auto* eth = new linkIO::ccNetEthernetInterface;
    eth->SetLogicalName("wan");
    eth->SetPhysicalInterface("eth0");
    eth->SetMode("static");
    eth->SetIp4(fwk::s_socket_addr("10.0.0.2", 0));
    eth->SetNetmask(fwk::s_socket_addr("255.255.255.0", 0));
    eth->SetGateway(fwk::s_socket_addr("10.0.0.1", 0));
    eth->SetDNSServer1(fwk::s_socket_addr("10.0.0.53", 0));
    eth->SetDNSServer2(fwk::s_socket_addr("10.0.1.53", 0));
    // The last argument is the error text the service may fill; it is matched by _ and set in the
    // failing cases through SetArgReferee, whose index counts from 0 with the stub as argument 0.
    EXPECT_CALL(m_server.protocol,
                StartEthernetInterface(
                    &m_server.stub, "wan", "eth0", "static", fwk::s_socket_addr("10.0.0.2", 0),
                    fwk::s_socket_addr("255.255.255.0", 0), fwk::s_socket_addr("10.0.0.1", 0),
                    fwk::s_socket_addr("10.0.0.53", 0), fwk::s_socket_addr("10.0.1.53", 0), _))
        .WillOnce(Return(true));
    EXPECT_CALL(m_server.protocol, StopEthernetInterface(&m_server.stub, "wan", _))
        .WillOnce(DoAll(SetArgReferee<2>("unknown interface wan"), Return(false)));
    EXPECT_CALL(m_server.protocol, RestartInterface(&m_server.stub, fwk::s_string("wan"), _))
        .WillOnce(Return(true));
    EXPECT_CALL(m_server.protocol, OpenFirewall(&m_server.stub, "eth0", 3508, "tcp", _))
        .WillOnce(Return(true));
    // Port 0 and an empty protocol reach the service: the stub passes values on and leaves judging
    // them to the service.
    EXPECT_CALL(m_server.protocol, CloseFirewall(&m_server.stub, "eth0", 0, "", _))
        .WillOnce(DoAll(SetArgReferee<4>("invalid port 0"), Return(false)));

    auto* stop = new linkIO::ccNetEthernetInterface;
    stop->SetLogicalName("wan");
    // Pairs each request with the answer type and error text expected for it; the order here is
    // the order of sending and of the checks.
    struct Sent {
        fwk::cMsg request;
        const char* answer;
        const char* error;
    } sent[] = {
        {Request("NET::START-ETHINTF-REQ", eth), "NET::START-ETHINTF-RES", ""},
        {Request("NET::STOP-ETHINTF-REQ", stop), "NET::STOP-ETHINTF-RES", "unknown interface wan"},
        {Request("NET::RESTART-INTF-REQ", new fwk::s_string("wan")), "NET::RESTART-INTF-RES", ""},
        {Request("NET::OPEN-FIREWALL-REQ", Port(3508, "tcp")), "NET::OPEN-FIREWALL-RES", ""},
        {Request("NET::CLOSE-FIREWALL-REQ", Port(0, "")), "NET::CLOSE-FIREWALL-RES",
         "invalid port 0"},
    };
    for (Sent& one : sent) {
        ASSERT_GT(client->Send(one.request), 0);
    }
    // The client's record starts with its connect notice, so five requests make six entries and
    // answer i sits at 1 + i.
    ASSERT_TRUE(Run([&] { return client->received.size() == 1 + std::size(sent); }));
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        const fwk::cMsg& answer = client->received[1 + i];
        EXPECT_EQ(answer.GetType(), sent[i].answer);
        EXPECT_EQ(answer.GetTid(), sent[i].request.GetTid());
        EXPECT_EQ(answer.GetErrorText(), sent[i].error) << sent[i].answer;
        // The result travels in the error text alone, empty for success.
        EXPECT_EQ(answer.GetObject(), nullptr);
    }
}

TEST_F(LinkStub, RequestWithoutItsPayloadIsASyntaxErrorTheServiceNeverSees) {
    auto client = Connect("linkClient");
    EXPECT_CALL(m_server.protocol, OpenFirewall).Times(0);
    EXPECT_CALL(m_server.protocol, StartEthernetInterface).Times(0);
    fwk::cMsg none = Request("NET::OPEN-FIREWALL-REQ", nullptr);
    // A payload of the wrong type counts the same as none at all.
    fwk::cMsg wrong = Request("NET::START-ETHINTF-REQ", new fwk::s_string("eth0"));
    client->Send(none);
    client->Send(wrong);
    ASSERT_TRUE(Run([&] { return client->received.size() == 3; }));
    EXPECT_EQ(client->received[1].GetErrorText(), "syntax-error");
    EXPECT_EQ(client->received[2].GetType(), "NET::START-ETHINTF-RES");
    EXPECT_EQ(client->received[2].GetErrorText(), "syntax-error");
}

TEST_F(LinkStub, ServesNoChannelOfAnotherClientName) {
    EXPECT_CALL(m_server.protocol, OpenFirewall).Times(0);
    // The owner binds the stranger's channel; the stub still refuses its requests.
    auto stranger = Connect("netClient");
    fwk::cMsg request = Request("NET::OPEN-FIREWALL-REQ", Port(22, "tcp"));
    stranger->Send(request);
    // Waiting until the request has come through the default entry shows it was processed, so a
    // missing answer is a refusal and not just a late one.
    ASSERT_TRUE(Run([&] { return m_server.Saw("NET::OPEN-FIREWALL-REQ"); }));
    EXPECT_EQ(stranger->Find("NET::OPEN-FIREWALL-RES"), nullptr);
}

TEST_F(LinkStub, ServesOnlyTheChannelBoundLast) {
    auto first = Connect("linkClient");
    auto second = Connect("linkClient");
    // The port tells the two clients apart: 80 is sent by the first, whose channel is no longer
    // bound, and 443 by the second.
    EXPECT_CALL(m_server.protocol, OpenFirewall(_, _, 80, _, _)).Times(0);
    EXPECT_CALL(m_server.protocol, OpenFirewall(_, _, 443, _, _)).WillOnce(Return(true));
    fwk::cMsg early = Request("NET::OPEN-FIREWALL-REQ", Port(80, "tcp"));
    fwk::cMsg late = Request("NET::OPEN-FIREWALL-REQ", Port(443, "tcp"));
    first->Send(early);
    second->Send(late);
    // Both have to happen before the check below, as the two channels may deliver in either order.
    ASSERT_TRUE(Run([&] {
        return m_server.Saw("NET::OPEN-FIREWALL-REQ") &&
               second->Find("NET::OPEN-FIREWALL-RES") != nullptr;
    }));
    EXPECT_EQ(first->Find("NET::OPEN-FIREWALL-RES"), nullptr);
}

TEST_F(LinkStub, UnboundStubServesNothingAndCannotNotify) {
    // Has to be switched off before connecting, since the stub is bound in OnSocketConnect.
    m_server.bind = false;
    auto client = Connect("linkClient");
    EXPECT_CALL(m_server.protocol, OpenFirewall).Times(0);
    fwk::cMsg request = Request("NET::OPEN-FIREWALL-REQ", Port(22, "tcp"));
    client->Send(request);
    ASSERT_TRUE(Run([&] { return m_server.Saw("NET::OPEN-FIREWALL-REQ"); }));
    std::string error;
    EXPECT_FALSE(m_server.stub.InterfaceIsDown("wan", error));
    EXPECT_EQ(error, "no connection");
}

TEST_F(LinkStub, StubWithoutServiceInterfaceTracesAndServesNothing) {
    fwktest::TraceCapture traces;
    // Takes back the interface set in the service's constructor; the stub is still bound to the
    // channel, so only the absent interface keeps it from serving.
    m_server.stub.SetProtocol(nullptr);
    auto client = Connect("linkClient");
    fwk::cMsg request = Request("NET::OPEN-FIREWALL-REQ", Port(22, "tcp"));
    client->Send(request);
    ASSERT_TRUE(Run([&] { return m_server.Saw("NET::OPEN-FIREWALL-REQ"); }));
    bool traced = false;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        traced =
            traced || (entry.id == "160" && entry.text == "ILinkServerProtocol not implemented");
    }
    EXPECT_TRUE(traced);
}

// The owner of a network client, recording what reaches it.
class cNetOwner : public fwk::cService {
public:
    cNetOwner() { client.SetProtocol(&protocol); }
    testing::NiceMock<linkClient::MockLinkClientProtocol> protocol;
    linkClient::cLinkClient client{this};
};

TEST_F(LinkStub, NoticesReachTheClientsOwnerUntilTheClientHasGone) {
    // The property has to be there while the owner is built and is gone before Start, so the
    // client must have taken the address during construction. Removing it at once keeps the
    // process-wide setting from reaching other tests.
    fwk::fwkProperties().SetStringForKey("linkward.sap", "127.0.0.1:" + std::to_string(m_port));
    auto owner = std::make_unique<cNetOwner>();
    fwk::fwkProperties().RemoveKey("linkward.sap");
    bool connected = false;
    EXPECT_CALL(owner->protocol, OnConnect(&owner->client)).WillOnce([&] { connected = true; });
    owner->client.Start();
    ASSERT_TRUE(fwktest::RunUntil({&m_server, owner.get()},
                                  [&] { return connected && m_server.connects == 1; }));

    fwk::s_map_string_string stats;
    stats.SetAt(std::string("rx"), std::string("42"));
    int notices = 0;
    EXPECT_CALL(owner->protocol,
                OnInterfaceUp(&owner->client, "wan", fwk::s_socket_addr("10.0.0.2", 0), stats))
        .WillOnce([&] { ++notices; });
    EXPECT_CALL(owner->protocol, OnInterfaceDown(&owner->client, "wan")).WillOnce([&] {
        ++notices;
    });
    // Filled beforehand so that the check below proves a successful send clears the text.
    std::string error = "before";
    // True means the notice was sent; the owner gets it only when the loops run below.
    EXPECT_TRUE(
        m_server.stub.InterfaceIsUp("wan", fwk::s_socket_addr("10.0.0.2", 0), stats, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(m_server.stub.InterfaceIsDown("wan", error));
    ASSERT_TRUE(fwktest::RunUntil({&m_server, owner.get()}, [&] { return notices == 2; }));

    // Destroying the owner takes its client along and closes the connection.
    owner.reset();
    ASSERT_TRUE(Run([&] { return m_server.Saw("SOCKET::CLOSE"); }));
    // The stub stays bound after the close, so the error is "send failed" and not the "no
    // connection" of a stub that was never bound.
    EXPECT_FALSE(m_server.stub.InterfaceIsUp("wan", fwk::s_socket_addr(), stats, error));
    EXPECT_EQ(error, "send failed");
}

// The firewall requests without waiting: each answer reaches the owner under the id of
// its request, with the service's text; nothing is sent before the client is connected.
TEST_F(LinkStub, AsynchronousFirewallRequestsAreAnsweredToTheOwner) {
    fwk::fwkProperties().SetStringForKey("linkward.sap", "127.0.0.1:" + std::to_string(m_port));
    auto owner = std::make_unique<cNetOwner>();
    fwk::fwkProperties().RemoveKey("linkward.sap");
    const fwk::s_uuid open = fwk::s_uuid::Create();
    const fwk::s_uuid close = fwk::s_uuid::Create();
    // Refused before Start, and the same id can still be used for the later request.
    EXPECT_FALSE(owner->client.OpenFirewallAsync(open, "han-cls", 5555, "tcp"));
    bool connected = false;
    EXPECT_CALL(owner->protocol, OnConnect(&owner->client)).WillOnce([&] { connected = true; });
    owner->client.Start();
    ASSERT_TRUE(fwktest::RunUntil({&m_server, owner.get()},
                                  [&] { return connected && m_server.connects == 1; }));

    EXPECT_CALL(m_server.protocol, OpenFirewall(&m_server.stub, "han-cls", 5555, "tcp", _))
        .WillOnce(Return(true));
    EXPECT_CALL(m_server.protocol, CloseFirewall(&m_server.stub, "han-cls", 5555, "tcp", _))
        .WillOnce(DoAll(SetArgReferee<4>("firewall state unreadable"), Return(false)));
    std::vector<std::pair<fwk::s_uuid, std::string>> answers;
    EXPECT_CALL(owner->protocol, OnFirewallAnswer(&owner->client, _, _))
        .Times(2)
        .WillRepeatedly([&](linkClient::cLinkClient*, const fwk::s_uuid& tid,
                            const std::string& error) { answers.emplace_back(tid, error); });
    ASSERT_TRUE(owner->client.OpenFirewallAsync(open, "han-cls", 5555, "tcp"));
    ASSERT_TRUE(owner->client.CloseFirewallAsync(close, "han-cls", 5555, "tcp"));
    ASSERT_TRUE(fwktest::RunUntil({&m_server, owner.get()}, [&] { return answers.size() == 2; }));
    // The answers arrive in the order of the requests, and an empty text means success.
    EXPECT_EQ(answers[0], std::make_pair(open, std::string()));
    EXPECT_EQ(answers[1], std::make_pair(close, std::string("firewall state unreadable")));
}

TEST(LinkClient, MessageWithoutOwnerInterfaceIsTracedAndNotHandled) {
    fwktest::TraceCapture traces;
    fwk::cService service;
    linkClient::cLinkClient client(&service);
    fwk::cMsg notice("NET::INTERFACE-UP-NOTIFY");
    notice.AssignObject(new linkIO::ccNetInterfaceStatus);
    // False tells the caller that the message was not handled.
    EXPECT_FALSE(client.DispatchMessage(notice));
    ASSERT_FALSE(traces.Entries().empty());
    EXPECT_EQ(traces.Entries().back().text, "ILinkClientProtocol not implemented");
}

TEST(LinkClient, ChecksBeforeSendingAndTimesOutWhenNotConnected) {
    fwk::cService service;
    linkClient::cLinkClient client(&service);
    std::string error;
    // Nothing to answer: the request cannot be sent, which the caller sees as a timeout.
    EXPECT_FALSE(client.OpenFirewallSync("eth0", 0, "", error));
    // Port 0 is not refused by the client itself, or the text would be that of a check.
    EXPECT_EQ(error, "request timeout");
    EXPECT_FALSE(client.StartEthernetInterfaceSync(
        "wan", "../eth0", "", fwk::s_socket_addr(), fwk::s_socket_addr(), fwk::s_socket_addr(),
        fwk::s_socket_addr(), fwk::s_socket_addr(), error));
    // The interface name is checked before sending, so this text appears in place of the timeout.
    EXPECT_EQ(error, "../eth0 does not exists");
    // Old text must not survive a successful check.
    error = "earlier";
    EXPECT_TRUE(client.ValidateMobile("4G", "apn", "1234", "user", "secret", error));
    EXPECT_EQ(error, "");
}

} // namespace
