// The update client and the update stub, both in this process over loopback.
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TraceCapture.h"
#include "mocks/MockUpdateClientProtocol.h"
#include "mocks/MockUpdateServerProtocol.h"
#include "syskit/ccResponse.h"
#include "upgradeio/cUpdateClient.h"
#include "upgradeio/cUpdateServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using testing::_;
using testing::IsNull;

// The tests never delete this map: it goes over to the request or answer it is passed to.
fwk::s_map_string_string* NewMap(const std::string& key, const std::string& value) {
    auto* map = new fwk::s_map_string_string;
    map->SetAt(key, value);
    return map;
}

// The update service: its stub as a member, bound to each client that connects.
class cUpdateService : public fwk::cService {
public:
    // Without a protocol the stub's ProcessMsg refuses every message, so it is set before any
    // client can connect.
    cUpdateService() { stub.SetProtocol(&protocol); }
    // DeInit runs in the destructor body, while the stub and the protocol mock it may still call
    // are alive.
    ~cUpdateService() override { DeInit(); }
    void InitMessageMap() override {
        AddEntry("_DEFAULT_", &cUpdateService::Unserved, nullptr);
        AddEntry("SOCKET::CONNECT", &cUpdateService::OnSocketConnect, nullptr);
    }
    void OnSocketConnect(fwk::cMsg& msg) {
        ++connects;
        if (bind) {
            stub.InitWithMessage(msg);
        }
    }
    // Receives what no other entry or sink has taken, a request the stub refused among them. The
    // list is never cleared, so Saw answers for the whole life of the service.
    void Unserved(fwk::cMsg& msg) { unserved.push_back(msg.GetType()); }
    bool Saw(const std::string& name) const {
        return std::find(unserved.begin(), unserved.end(), name) != unserved.end();
    }

    // Declared before the stub, so it is destroyed after it and the stub's protocol pointer stays
    // valid.
    testing::NiceMock<updateServer::MockUpdateServerProtocol> protocol;
    updateServer::cUpdateServer stub{this};
    // When false, a connect is counted but the stub stays without a channel.
    bool bind = true;
    int connects = 0;
    std::vector<std::string> unserved;
};

// Service, protocol and client in one object. The client is a member, so it ends before the two
// bases it points to.
class cOwner : public fwk::cService,
               public testing::NiceMock<updateClient::MockUpdateClientProtocol> {
public:
    cOwner() { client.SetProtocol(this); }
    updateClient::cUpdateClient client{this};
};

class UpdateBus : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Init("update", m_port)); }
    // The address is in the property list only while the owner is built, so the client has to take
    // it in its constructor, not at Start. Removing the key keeps it from clients made later.
    std::unique_ptr<cOwner> NewOwner() {
        fwk::fwkProperties().SetStringForKey("update.sap", "127.0.0.1:" + std::to_string(m_port));
        auto owner = std::make_unique<cOwner>();
        fwk::fwkProperties().RemoveKey("update.sap");
        return owner;
    }
    // Waits for both ends, as the client may report its connection before the service has handled
    // SOCKET::CONNECT. The count is compared with its value before Start, so a second client waits
    // for it to go from 1 to 2. Once this returns, the stub is bound, if bind is set.
    void Connect(cOwner& owner) {
        bool connected = false;
        const int before = m_server.connects;
        EXPECT_CALL(owner, OnConnect(&owner.client)).WillOnce([&] { connected = true; });
        owner.client.Start();
        ASSERT_TRUE(Run(owner, [&] { return connected && m_server.connects > before; }));
    }
    // Drives the service and one owner together; a test with two live owners to serve calls
    // RunUntil itself.
    bool Run(cOwner& owner, const std::function<bool()>& done) {
        return fwktest::RunUntil({&m_server, &owner}, done);
    }

    unsigned short m_port = fwktest::FreePort();
    cUpdateService m_server;
};

// Sends three requests over one connection and tells them apart by transaction id: a query with a
// map, an update and a query without one. Each answer must come back with the id, success flag and
// text the service gave it.
TEST_F(UpdateBus, RequestsReachTheServiceAndItsAnswersTheOwner) {
    auto owner = NewOwner();
    Connect(*owner);
    const fwk::s_uuid query = fwk::s_uuid::Create();
    const fwk::s_uuid start = fwk::s_uuid::Create();
    const fwk::s_uuid again = fwk::s_uuid::Create();
    EXPECT_CALL(m_server.protocol, OnQuerySystem(&m_server.stub, query, _))
        .WillOnce([](updateServer::cUpdateServer* stub, const fwk::s_uuid& tid,
                     fwk::s_map_string_string* map) {
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->ToString(""), "what=state");
            stub->SendQuerySystemResponse(tid, true, "", NewMap("state", "idle"));
        });
    // A request sent without a map reaches the protocol as null, not as an empty map.
    EXPECT_CALL(m_server.protocol, OnQuerySystem(&m_server.stub, again, IsNull()))
        .WillOnce([](updateServer::cUpdateServer* stub, const fwk::s_uuid& tid,
                     fwk::s_map_string_string*) {
            stub->SendQuerySystemResponse(tid, false, "nothing asked", nullptr);
        });
    EXPECT_CALL(m_server.protocol, OnUpdateSystem(&m_server.stub, start, IsNull()))
        .WillOnce([](updateServer::cUpdateServer* stub, const fwk::s_uuid& tid,
                     fwk::s_map_string_string*) {
            stub->SendUpdateSystemResponse(tid, false, "no image");
        });

    int answers = 0;
    EXPECT_CALL(*owner, OnQuerySystemResponse(&owner->client, query, true, "", _))
        .WillOnce([&](updateClient::cUpdateClient*, const fwk::s_uuid&, bool, const std::string&,
                      fwk::s_map_string_string* result) {
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->ToString(""), "state=idle");
            ++answers;
        });
    EXPECT_CALL(*owner,
                OnQuerySystemResponse(&owner->client, again, false, "nothing asked", IsNull()))
        .WillOnce([&] { ++answers; });
    EXPECT_CALL(*owner, OnUpdateSystemResponse(&owner->client, start, false, "no image"))
        .WillOnce([&] { ++answers; });

    owner->client.QuerySystemRequest(query, NewMap("what", "state"));
    owner->client.UpdateSystemRequest(start, nullptr);
    owner->client.QuerySystemRequest(again, nullptr);
    // Each of the three owner callbacks adds one, so the loop ends only when all answers have
    // arrived.
    ASSERT_TRUE(Run(*owner, [&] { return answers == 3; }));
}

// With no channel set, ProcessMsg returns false and the request falls through to the default
// entry. Waiting for it there shows that it did arrive and was passed over, which Times(0) alone
// would not.
TEST_F(UpdateBus, UnboundStubServesNothingAndAnswersNobody) {
    m_server.bind = false;
    auto owner = NewOwner();
    Connect(*owner);
    EXPECT_CALL(m_server.protocol, OnQuerySystem).Times(0);
    owner->client.QuerySystemRequest(fwk::s_uuid::Create(), nullptr);
    ASSERT_TRUE(Run(*owner, [&] { return m_server.Saw("UPDATE::UPDATE-QUERY-SYSTEM-REQ"); }));
    // Nothing is bound to answer to: the map is freed with the answer not sent.
    m_server.stub.SendQuerySystemResponse(fwk::s_uuid::Create(), true, "", NewMap("a", "b"));
}

// The stub is bound to this client's channel, so the channel comparison passes and it is the
// AuthorizedChannel check that refuses the request.
TEST_F(UpdateBus, ServesNoChannelOfAnotherClientName) {
    EXPECT_CALL(m_server.protocol, OnUpdateSystem).Times(0);
    fwk::cService clients;
    fwktest::RecordingClient stranger(&clients, "upgradeClient", m_port);
    stranger.Start();
    ASSERT_TRUE(fwktest::RunUntil({&m_server, &clients}, [&] { return m_server.connects == 1; }));
    fwk::cMsg request("UPDATE::UPDATE-SYSTEM-REQ");
    request.SetTid(fwk::s_uuid::Create());
    stranger.Send(request);
    ASSERT_TRUE(fwktest::RunUntil({&m_server, &clients},
                                  [&] { return m_server.Saw("UPDATE::UPDATE-SYSTEM-REQ"); }));
}

// The second connect replaces the first channel in the stub. The first client's query then fails
// the channel comparison and lands in the default entry, while the second's is answered.
TEST_F(UpdateBus, ServesAndAnswersTheClientBoundLastUntilItHasGone) {
    auto first = NewOwner();
    auto second = NewOwner();
    Connect(*first);
    Connect(*second);
    const fwk::s_uuid fromFirst = fwk::s_uuid::Create();
    const fwk::s_uuid fromSecond = fwk::s_uuid::Create();
    EXPECT_CALL(m_server.protocol, OnQuerySystem(_, fromFirst, _)).Times(0);
    EXPECT_CALL(m_server.protocol, OnQuerySystem(_, fromSecond, _))
        .WillOnce([](updateServer::cUpdateServer* stub, const fwk::s_uuid& tid,
                     fwk::s_map_string_string*) {
            stub->SendQuerySystemResponse(tid, true, "", nullptr);
        });
    EXPECT_CALL(*first, OnQuerySystemResponse).Times(0);
    bool answered = false;
    EXPECT_CALL(*second, OnQuerySystemResponse(_, fromSecond, true, "", IsNull())).WillOnce([&] {
        answered = true;
    });
    first->client.QuerySystemRequest(fromFirst, nullptr);
    second->client.QuerySystemRequest(fromSecond, nullptr);
    // Both conditions are needed, since the two queries come over separate connections and either
    // may arrive first.
    ASSERT_TRUE(fwktest::RunUntil({&m_server, first.get(), second.get()}, [&] {
        return answered && m_server.Saw("UPDATE::UPDATE-QUERY-SYSTEM-REQ");
    }));

    // Destroying the owner closes its connection. The first client stays connected, so the
    // SOCKET::CLOSE seen here is the second's.
    second.reset();
    ASSERT_TRUE(Run(*first, [&] { return m_server.Saw("SOCKET::CLOSE"); }));
    // The bound client has gone: the answer is not sent, and nothing breaks.
    m_server.stub.SendUpdateSystemResponse(fromSecond, true, "");
}

// Needs no server: messages are handed straight to the client. Without a protocol, DispatchMessage
// returns false and leaves a trace; with one, the same connect message is delivered.
TEST(UpdateClient, TracesWithoutAnOwnerAndIgnoresAnswersWithoutAResponse) {
    fwktest::TraceCapture traces;
    fwk::cService service;
    updateClient::cUpdateClient client(&service);
    fwk::cMsg connect("UPDATE::ON-CONNECT");
    EXPECT_FALSE(client.DispatchMessage(connect));
    // Must be fatal, as back() on an empty list is undefined.
    ASSERT_FALSE(traces.Entries().empty());
    EXPECT_EQ(traces.Entries().back().text, "IUpdateClientProtocol not implemented");

    // A StrictMock fails on any call not expected, so it proves that the answer below causes no
    // callback.
    testing::StrictMock<updateClient::MockUpdateClientProtocol> owner;
    client.SetProtocol(&owner);
    EXPECT_CALL(owner, OnConnect(&client));
    EXPECT_TRUE(client.DispatchMessage(connect));
    fwk::cMsg answer("UPDATE::UPDATE-SYSTEM-RES");
    // A string in place of a ccResponse: the client has no success flag or text to report.
    answer.AssignObject(new fwk::s_string("done"));
    client.DispatchMessage(answer);
}

} // namespace
