// The HAN-session stub, owned as a member by its service, with its clients in this
// process over loopback.
#include "fwk/cTracepoint.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TraceCapture.h"
#include "homeio/cHanServer.h"
#include "homeio/ccHanProfile.h"
#include "mocks/MockHanServerProtocol.h"
#include "syskit/ccResponse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using testing::_;
using testing::DoAll;
using testing::Return;
using testing::SetArgReferee;

// Binds the stub to the first connection when asked to; registered before the stub,
// so it sees each connection first.
class cBinder : public fwk::cMessageSink {
public:
    // The stub is declared after the binder in the service and does not exist yet, so the
    // constructor may only keep the reference.
    cBinder(fwk::cService* service, homeIO::cHanServer& stub)
        : cMessageSink(service, "binder"), m_stub(stub) {
        service->RegisterMessageSink(this);
    }
    // False leaves the message to the sinks registered later, so with bindFirst off the binder
    // changes nothing.
    bool ProcessMsg(fwk::cMsg& msg) override {
        if (bindFirst && msg == "SOCKET::CONNECT" && !m_bound) {
            // Set before the attempt, so the stub is bound at most once, whatever InitWithMessage
            // returns.
            m_bound = true;
            return m_stub.InitWithMessage(msg);
        }
        return false;
    }
    bool bindFirst = false;

private:
    homeIO::cHanServer& m_stub;
    bool m_bound = false;
};

// Owns the stub as a real service would and records the name of each message that no sink took.
// The tests use that record to tell "not served" from "not yet arrived".
class cHanService : public fwk::cService {
public:
    cHanService() { stub.SetProtocol(&protocol); }
    // Ends the connections while the stub and the mock still exist, since each close can call
    // OnClose.
    ~cHanService() override { DeInit(); }
    void InitMessageMap() override { AddEntry("_DEFAULT_", &cHanService::Unserved, nullptr); }
    void Unserved(fwk::cMsg& msg) { unserved.push_back(msg.GetType()); }
    bool Saw(const std::string& name) const {
        return std::find(unserved.begin(), unserved.end(), name) != unserved.end();
    }

    // The order of these members matters: the mock is destroyed after the stub that points to it,
    // and the binder registers ahead of the stub.
    testing::NiceMock<homeIO::MockHanServerProtocol> protocol;
    cBinder binder{this, stub};
    homeIO::cHanServer stub{this};
    std::vector<std::string> unserved;
};

class HanStub : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Init("han", m_port)); }
    // Returns once the client has seen its connection, so a test can send at once. Destroying the
    // client closes the connection.
    std::unique_ptr<fwktest::RecordingClient> Connect(const std::string& name) {
        auto client = std::make_unique<fwktest::RecordingClient>(&m_clients, name, m_port);
        client->Start();
        EXPECT_TRUE(Run([&] { return client->Find("TEST::ON-CONNECT") != nullptr; }));
        return client;
    }
    // Runs both sides together: a request goes out through the clients' service and is answered by
    // the server's, so neither gets far alone.
    bool Run(const std::function<bool()>& done) {
        return fwktest::RunUntil({&m_server, &m_clients}, done);
    }
    // A new transaction id for each request lets a test match the answer to it. A null payload
    // gives a request without an object.
    static fwk::cMsg Request(const std::string& name, fwk::ISerialize* payload) {
        fwk::cMsg msg(name);
        msg.SetTid(fwk::s_uuid::Create());
        msg.AssignObject(payload);
        return msg;
    }
    static homeIO::ccHanProfile* Profile(const std::string& id) {
        auto* profile = new homeIO::ccHanProfile;
        profile->SetId(id);
        profile->SetPort(3508);
        profile->SetWanId("wan1");
        return profile;
    }
    // Puts success and text into one string to compare: success without a text is "ok " with its
    // trailing space. A missing answer and one without a response object give different words.
    static std::string Answer(const fwk::cMsg* msg) {
        if (msg == nullptr) {
            return "(none)";
        }
        auto* response = msg->GetObject<sysk::ccResponse>();
        if (response == nullptr) {
            return "(no response)";
        }
        return std::string(response->GetSuccess() ? "ok " : "failed ") + response->GetIndic();
    }

    bool m_closed = false; // before the service, which reports a close as it ends
    unsigned short m_port = fwktest::FreePort();
    cHanService m_server;
    fwk::cService m_clients;
};

TEST_F(HanStub, UnboundServesEveryHanClientAndAnswersEachOnItsChannel) {
    auto first = Connect("hanClient");
    auto second = Connect("hanClient");
    EXPECT_CALL(m_server.protocol, SetSession(&m_server.stub, _, _, _))
        .WillRepeatedly([](homeIO::cHanServer*, const fwk::s_uuid&, homeIO::ccHanProfile* profile,
                           std::string& error) {
            // The text is set on success too, and the checks below expect it in the answer: "ok
            // kept a on 3508" shows that id and port arrived.
            error = "kept " + profile->GetId() + " on " + std::to_string(profile->GetPort());
            return true;
        });
    // Built before the expectation, which needs its transaction id.
    fwk::cMsg remove = Request("HAN::REMOVE-SESSION-REQ", new fwk::s_string("consumer"));
    // Argument 3, counted from zero, is the error reference.
    EXPECT_CALL(m_server.protocol, RemoveSession(&m_server.stub, remove.GetTid(), "consumer", _))
        .WillOnce(DoAll(SetArgReferee<3>("unknown session consumer"), Return(false)));

    fwk::cMsg setA = Request("HAN::SET-SESSION-REQ", Profile("a"));
    fwk::cMsg setB = Request("HAN::SET-SESSION-REQ", Profile("b"));
    first->Send(setA);
    second->Send(setB);
    second->Send(remove);
    // The second client sent its set before its remove on one channel, so the answer to the remove
    // means the earlier one is there too.
    ASSERT_TRUE(Run([&] {
        return first->Find("HAN::SET-SESSION-RES") && second->Find("HAN::REMOVE-SESSION-RES");
    }));
    EXPECT_EQ(Answer(first->Find("HAN::SET-SESSION-RES")), "ok kept a on 3508");
    EXPECT_EQ(first->Find("HAN::SET-SESSION-RES")->GetTid(), setA.GetTid());
    EXPECT_EQ(Answer(second->Find("HAN::SET-SESSION-RES")), "ok kept b on 3508");
    EXPECT_EQ(Answer(second->Find("HAN::REMOVE-SESSION-RES")), "failed unknown session consumer");
    EXPECT_EQ(second->Find("HAN::REMOVE-SESSION-RES")->GetTid(), remove.GetTid());
}

TEST_F(HanStub, RequestWithoutItsPayloadIsReportedAndAnsweredAsInvalid) {
    auto client = Connect("hanClient");
    EXPECT_CALL(m_server.protocol, SetSession).Times(0);
    EXPECT_CALL(m_server.protocol, RemoveSession).Times(0);
    EXPECT_CALL(m_server.protocol, OnError(&m_server.stub, "invalid profile object")).Times(2);
    // Two ways to lack the right payload: the set has no object at all, and the remove carries a
    // profile where a string id is needed.
    fwk::cMsg set = Request("HAN::SET-SESSION-REQ", nullptr);
    fwk::cMsg remove = Request("HAN::REMOVE-SESSION-REQ", Profile("a"));
    client->Send(set);
    client->Send(remove);
    ASSERT_TRUE(Run([&] { return client->Find("HAN::REMOVE-SESSION-RES") != nullptr; }));
    EXPECT_EQ(Answer(client->Find("HAN::SET-SESSION-RES")), "failed invalid profile object");
    EXPECT_EQ(Answer(client->Find("HAN::REMOVE-SESSION-RES")), "failed invalid profile object");
}

TEST_F(HanStub, ServesNoChannelOfAnotherClientName) {
    EXPECT_CALL(m_server.protocol, OnConnect).Times(0);
    EXPECT_CALL(m_server.protocol, SetSession).Times(0);
    auto stranger = Connect("homeClient");
    fwk::cMsg set = Request("HAN::SET-SESSION-REQ", Profile("a"));
    stranger->Send(set);
    // Once the request shows up among the unserved messages it has passed the stub, so the missing
    // answer below is not just a late one.
    ASSERT_TRUE(Run([&] { return m_server.Saw("HAN::SET-SESSION-REQ"); }));
    EXPECT_EQ(stranger->Find("HAN::SET-SESSION-RES"), nullptr);
    EXPECT_TRUE(m_server.Saw("SOCKET::CONNECT"));
}

TEST_F(HanStub, BoundServesItsOwnChannelOnly) {
    // Must be on before the first connection, because the stub is bound by that connection's
    // message.
    m_server.binder.bindFirst = true;
    EXPECT_CALL(m_server.protocol, OnConnect(&m_server.stub)).Times(1);
    auto bound = Connect("hanClient");
    auto other = Connect("hanClient");
    // WillOnce makes a second call a failure, so the request from the other channel must not get
    // through.
    EXPECT_CALL(m_server.protocol, SetSession).WillOnce(Return(true));
    fwk::cMsg fromOther = Request("HAN::SET-SESSION-REQ", Profile("b"));
    fwk::cMsg fromBound = Request("HAN::SET-SESSION-REQ", Profile("a"));
    other->Send(fromOther);
    bound->Send(fromBound);
    // Both conditions are needed: one shows that the other client's request was passed over, the
    // other that the bound client was answered.
    ASSERT_TRUE(Run([&] {
        return m_server.Saw("HAN::SET-SESSION-REQ") && bound->Find("HAN::SET-SESSION-RES");
    }));
    EXPECT_EQ(other->Find("HAN::SET-SESSION-RES"), nullptr);
}

TEST_F(HanStub, ClosingConnectionIsReportedButNeverEndsTheOwnersStub) {
    fwktest::TraceCapture traces;
    // Once now, once more when the service ends with the next connection open, after
    // this body: the flag outlives it.
    EXPECT_CALL(m_server.protocol, OnClose(&m_server.stub)).Times(2).WillRepeatedly([this] {
        m_closed = true;
    });
    auto first = Connect("hanClient");
    // Destroying the client closes its connection; the server learns of it only while both
    // services run.
    first.reset();
    ASSERT_TRUE(Run([&] { return m_closed; }));
    // The last receiver has gone with its connection.
    EXPECT_FALSE(
        m_server.stub.SendGenericResponse("HAN::SET-SESSION-RES", fwk::s_uuid(), true, ""));
    // The stub gave back no reference it did not hold.
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        EXPECT_FALSE(entry.module == "FWK" && (entry.id == "001" || entry.id == "002"))
            << entry.text;
    }

    // The same stub serves the next connection.
    EXPECT_CALL(m_server.protocol, SetSession).WillOnce(Return(true));
    // The second connection is still open when the test ends, which accounts for the second
    // OnClose expected above.
    auto next = Connect("hanClient");
    fwk::cMsg set = Request("HAN::SET-SESSION-REQ", Profile("a"));
    next->Send(set);
    ASSERT_TRUE(Run([&] { return next->Find("HAN::SET-SESSION-RES") != nullptr; }));
    // The mock returns true without touching the error, so the text after "ok " is empty.
    EXPECT_EQ(Answer(next->Find("HAN::SET-SESSION-RES")), "ok ");
}

// Here the owner holds the stub by reference and gives it up inside the callback. The stub is then
// still in its own close handling, so what runs after OnClose must not count on the owner's
// reference.
TEST(HanStubOnTheHeap, OwnerMayReleaseTheStubWhenItsConnectionCloses) {
    const unsigned short port = fwktest::FreePort();
    fwk::cService server;
    testing::NiceMock<homeIO::MockHanServerProtocol> protocol;
    auto* stub = new homeIO::cHanServer(&server);
    stub->SetProtocol(&protocol);
    bool released = false;
    EXPECT_CALL(protocol, OnClose(stub)).WillOnce([&](homeIO::cHanServer* closing) {
        closing->Release();
        released = true;
    });
    ASSERT_TRUE(server.Init("han", port));
    fwk::cService clients;
    {
        // The client lives in this block only; leaving it closes the connection, and the run below
        // carries the close to the stub.
        fwktest::RecordingClient client(&clients, "hanClient", port);
        client.Start();
        ASSERT_TRUE(fwktest::RunUntil({&server, &clients},
                                      [&] { return client.Find("TEST::ON-CONNECT") != nullptr; }));
    }
    EXPECT_TRUE(fwktest::RunUntil({&server, &clients}, [&] { return released; }));
}

TEST_F(HanStub, StubWithoutServiceInterfaceTracesAndServesNothing) {
    fwktest::TraceCapture traces;
    // Cleared before the client connects, so the stub has no protocol object for either the
    // connection or the request.
    m_server.stub.SetProtocol(nullptr);
    auto client = Connect("hanClient");
    fwk::cMsg set = Request("HAN::SET-SESSION-REQ", Profile("a"));
    client->Send(set);
    // The request ends up with the default handler, which shows that the stub did not take it.
    ASSERT_TRUE(Run([&] { return m_server.Saw("HAN::SET-SESSION-REQ"); }));
    ASSERT_FALSE(traces.Entries().empty());
    EXPECT_EQ(traces.Entries().back().text, "IHanServerProtocol not implemented");
}

} // namespace
