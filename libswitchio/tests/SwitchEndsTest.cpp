// The relay client and stub inside one process, without a bus: what they do with
// the messages handed to them.
#include "mocks/MockSwitchClientProtocol.h"
#include "mocks/MockSwitchServerProtocol.h"

#include "switchio/RelayMessageNames.h"
#include "switchio/cSwitchClient.h"
#include "switchio/cSwitchServer.h"

#include "fwk/GC.h"
#include "fwk/cChannel.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/s_string.h"
#include "fwktest/TraceCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace switchIO;
using switchClient::cSwitchClient;
using switchServer::cSwitchServer;
using switchtest::MockSwitchClientProtocol;
using switchtest::MockSwitchServerProtocol;
using testing::_;
using testing::Ref;
using testing::StrictMock;

namespace {

// Looks for one entry that matches in everything: module SYSK, level 1, the given id and text, and
// no detail. An entry with the right text but some added detail does not count.
bool Traced(const fwktest::TraceCapture& traces, const std::string& id, const std::string& text) {
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        if (entry.module == "SYSK" && entry.id == id && entry.level == 1 && entry.text == text &&
            entry.detail.empty()) {
            return true;
        }
    }
    return false;
}

TEST(SwitchClient, TakesItsAccessPointFromTheProperty) {
    fwk::cService service;
    {
        // The inner scope ends this client before the property is set, so it shows the default
        // used when the key is absent.
        cSwitchClient client(&service);
        EXPECT_EQ(client.GetClientName(), "switchClient");
        EXPECT_EQ(client.GetSap(), "127.0.0.1:3521");
        EXPECT_FALSE(client.IsConnected());
    }
    fwk::fwkProperties().SetStringForKey("switchyard.sap", "127.0.0.1:4521");
    cSwitchClient client(&service);
    // Removed before the check on purpose: the client must have taken the value while it was
    // constructed and keep it afterwards. Removing it also keeps the setting from reaching later
    // tests, because the properties are shared by the whole process.
    fwk::fwkProperties().RemoveKey("switchyard.sap");
    EXPECT_EQ(client.GetSap(), "127.0.0.1:4521");
}

TEST(SwitchClient, WithoutProtocolTracesAndDropsEveryMessage) {
    fwk::cService service;
    cSwitchClient client(&service);
    for (const char* name : {kMsgOnConnect, kMsgRelConfigRes}) {
        // A new capture in each round, so the trace of the first message cannot satisfy the check
        // for the second.
        fwktest::TraceCapture traces;
        fwk::cMsg msg(name);
        if (msg == kMsgRelConfigRes) {
            // The answer gets a real payload, so the missing protocol is the only reason left for
            // dropping it.
            msg.AssignObject(new ccRelaisConfigResponse);
        }
        EXPECT_FALSE(client.DispatchMessage(msg)) << name;
        EXPECT_TRUE(Traced(traces, "106", "ISwitchClientProtocol not implemented")) << name;
    }
}

TEST(SwitchClient, ConnectAndCloseCallTheirSlotsAndThenTheMessageMap) {
    fwk::cService service;
    cSwitchClient client(&service);
    // A strict mock turns any call without an expectation into a failure, so these tests also
    // prove that no other slot was called.
    StrictMock<MockSwitchClientProtocol> protocol;
    client.SetProtocol(&protocol);
    EXPECT_CALL(protocol, OnConnect(&client));
    EXPECT_CALL(protocol, OnClose(&client));
    fwk::cMsg connect(kMsgOnConnect);
    fwk::cMsg close(kMsgOnClose);
    // The message map has no entry for either.
    EXPECT_FALSE(client.DispatchMessage(connect));
    // False does not mean that nothing happened: the slot has been called by then, and the result
    // tells only that the message map found no entry.
    EXPECT_FALSE(client.DispatchMessage(close));
}

// An answer name, the payload class its slot takes, and the slot's expectation.
struct AnswerCase {
    const char* name;
    // A function instead of a ready object, because each test run needs a payload of its own that
    // its message can own and release.
    fwk::ISerialize* (*make)();
    void (*expect)(MockSwitchClientProtocol&, cSwitchClient*, const fwk::s_uuid&, fwk::ISerialize*);
};

void PrintTo(const AnswerCase& answerCase, std::ostream* os) {
    *os << answerCase.name;
}

// Each instantiation is an ordinary function with the same signature, so its address fits the make
// member whatever class it creates.
template <typename T> fwk::ISerialize* Make() {
    return new T;
}

// The class given to Make and the one in the static_cast of the same row must agree, since the
// cast is unchecked. The lambdas capture nothing, which is what allows them to be stored as plain
// function pointers.
const AnswerCase kAnswerCases[] = {
    {kMsgRelSwitchRes, Make<ccRelaisSwitchResponse>,
     [](MockSwitchClientProtocol& p, cSwitchClient* c, const fwk::s_uuid& tid,
        fwk::ISerialize* payload) {
         // Ref compares addresses, so the slot has to receive the very object the message holds;
         // an equal copy would not match.
         EXPECT_CALL(p, OnRelaisSwitchResponse(
                            c, tid, Ref(*static_cast<ccRelaisSwitchResponse*>(payload))));
     }},
    {kMsgRelSwitchStatusRes, Make<ccRelaisSwitchStatusResponse>,
     [](MockSwitchClientProtocol& p, cSwitchClient* c, const fwk::s_uuid& tid,
        fwk::ISerialize* payload) {
         EXPECT_CALL(p, OnRelaisSwitchStatusResponse(
                            c, tid, Ref(*static_cast<ccRelaisSwitchStatusResponse*>(payload))));
     }},
    {kMsgRelConfigRes, Make<ccRelaisConfigResponse>,
     [](MockSwitchClientProtocol& p, cSwitchClient* c, const fwk::s_uuid& tid,
        fwk::ISerialize* payload) {
         EXPECT_CALL(p, OnRelaisConfigResponse(
                            c, tid, Ref(*static_cast<ccRelaisConfigResponse*>(payload))));
     }},
    {kMsgMagSensorRes, Make<ccMagneticSensorStatusResponse>,
     [](MockSwitchClientProtocol& p, cSwitchClient* c, const fwk::s_uuid& tid,
        fwk::ISerialize* payload) {
         EXPECT_CALL(p, OnMagneticSensorStatusResponse(
                            c, tid, Ref(*static_cast<ccMagneticSensorStatusResponse*>(payload))));
     }},
};

class SwitchClientAnswer : public testing::TestWithParam<AnswerCase> {
protected:
    // The mock is declared below the client, yet all members are constructed before this body
    // runs, so its address can be handed over here.
    SwitchClientAnswer() { m_client.SetProtocol(&m_protocol); }
    fwk::cService m_service;
    // Must stay below m_service: members are built in the order of declaration, and the client
    // takes the address of the service.
    cSwitchClient m_client{&m_service};
    StrictMock<MockSwitchClientProtocol> m_protocol;
};

TEST_P(SwitchClientAnswer, ReachesItsSlotBorrowedWithItsTransactionId) {
    const AnswerCase& answerCase = GetParam();
    fwk::cMsg msg(answerCase.name);
    msg.SetTid(fwk::s_uuid::Create());
    fwk::ISerialize* payload = answerCase.make();
    msg.AssignObject(payload);
    // The expectation has to be in place before the message is dispatched, and it needs the
    // transaction id and payload pointer of this very message.
    answerCase.expect(m_protocol, &m_client, msg.GetTid(), payload);
    EXPECT_TRUE(m_client.DispatchMessage(msg));
    // The message still owns its payload; it alone releases it.
    EXPECT_EQ(payload->GetRefCount(), 1);
    // The client must not detach the payload either. A slot that wants to keep the answer after
    // the call cannot count on the reference it was given.
    EXPECT_EQ(msg.GetObject(), payload);
}

// Covers the two ways an answer can come without a usable payload: none at all but an error text,
// or an object of another class. Both end in OnError, and the answer's own slot stays uncalled.
TEST_P(SwitchClientAnswer, WithoutItsPayloadIsReportedAsAFailure) {
    const std::string name = GetParam().name;
    fwk::cMsg unwritten(name);
    unwritten.SetTid(fwk::s_uuid::Create());
    unwritten.SetErrorText(fwk::cChannel::kPayloadNotWritten);
    fwk::cMsg otherClass(name);
    otherClass.SetTid(fwk::s_uuid::Create());
    otherClass.AssignObject(new fwk::s_string("not an answer"));
    // The expected text is the message name, the transaction id and the reason. The two messages
    // have different ids and reasons, so each expectation can match just one of them.
    EXPECT_CALL(m_protocol, OnError(&m_client, name + " " + unwritten.GetTid().ToString("") +
                                                   ": payload cannot be written"));
    EXPECT_CALL(m_protocol, OnError(&m_client, name + " " + otherClass.GetTid().ToString("") +
                                                   ": invalid response object"));
    // True, because reporting the failure counts as handling the message.
    EXPECT_TRUE(m_client.DispatchMessage(unwritten));
    EXPECT_TRUE(m_client.DispatchMessage(otherClass));
    // Even a payload of the wrong class stays with its message; releasing it in the client would
    // make the message release it a second time.
    EXPECT_EQ(otherClass.GetObject()->GetRefCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, SwitchClientAnswer, testing::ValuesIn(kAnswerCases),
                         [](const testing::TestParamInfo<AnswerCase>& info) {
                             // Drops the first 12 characters of the message name. A name shorter
                             // than that would make substr throw, so a new row needs a name longer
                             // than 12.
                             std::string name = std::string(info.param.name).substr(12);
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores in test
                                 // names. The results must also stay distinct, or the suite would
                                 // contain duplicate names.
                                 c = (c == '-') ? '_' : c;
                             }
                             return name;
                         });

TEST(SwitchClient, CleanupNoticeHandsOnTheProfileIdAndReleasesNothing) {
    fwk::cService service;
    cSwitchClient client(&service);
    StrictMock<MockSwitchClientProtocol> protocol;
    client.SetProtocol(&protocol);
    EXPECT_CALL(protocol, OnCleanSwtProfileNotify(&client, "swt-4"));
    fwk::cMsg notice(kMsgCleanSwtProfileNotify);
    auto* profileId = new fwk::s_string("swt-4");
    notice.AssignObject(profileId);
    EXPECT_TRUE(client.DispatchMessage(notice));
    EXPECT_EQ(profileId->GetRefCount(), 1);

    fwk::cMsg empty(kMsgCleanSwtProfileNotify);
    // A notice without a payload still counts as handled but reaches no slot: the one expected
    // call was used up above, and a second would fail the test.
    EXPECT_TRUE(client.DispatchMessage(empty));
}

TEST(SwitchClient, SendingWhileNotConnectedLosesNothingAndLeaksNothing) {
    fwk::cService service;
    cSwitchClient client(&service);
    // Taken after the client exists, so only objects left behind by the calls below can change it.
    const std::size_t before = fwk::GC::Count();
    // The client takes over the new request at the call. As it cannot send while not connected, it
    // has to release the request itself, or the count below would be higher.
    client.SendRelaisSwitchCommandAsync(fwk::s_uuid::Create(), new ccRelaisSwitchCommand);
    client.GetRelaisSwitchStatusAsync(fwk::s_uuid::Create(), new ccRelaisSwitchStatusRequest);
    client.GetRelaisConfigAsync(fwk::s_uuid::Create());
    client.GetMagneticSensorStatusAsync(fwk::s_uuid::Create());
    client.RelaisConfigChanged(RelayMgrConfig());
    client.RelaisSwitchtableChanged("swt-1", "", "", fwk::s_list_swt_switchhandler());
    client.RelaisSwitchtableDeleted("swt-1");
    client.SystemTimeChanged();
    EXPECT_EQ(fwk::GC::Count(), before);
    // With no connection the answer is true, so a caller cannot read it as proof that a server has
    // checked the configuration.
    EXPECT_TRUE(client.ValidateRelaisConfig("", "", RelayMgrConfig()));
}

TEST(SwitchServer, IsTheRelaySinkForRelayClients) {
    fwk::cService service;
    cSwitchServer server(&service);
    EXPECT_EQ(server.GetSinkName(), "rel-server-protocol");
    // The same text that a client returns from GetClientName.
    EXPECT_EQ(cSwitchServer::GetChannelType(), "switchClient");
}

TEST(SwitchServer, WithoutProtocolTracesAndRefuses) {
    fwk::cService service;
    cSwitchServer server(&service);
    fwktest::TraceCapture traces;
    fwk::cMsg request(kMsgRelConfigReq);
    EXPECT_FALSE(server.ProcessMsg(request));
    EXPECT_TRUE(Traced(traces, "160", "ISwitchServerProtocol not implemented"));

    fwk::cMsg timeChanged(kMsgSystemTimeChanged);
    // The trace expected next has the same origin as the one already captured, and
    // OnSystemTimeChanged returns nothing to check, so the test counts entries: exactly one more
    // must appear.
    const std::size_t tracedBefore = traces.Entries().size();
    server.OnSystemTimeChanged(timeChanged);
    EXPECT_EQ(traces.Entries().size(), tracedBefore + 1);
}

TEST(SwitchServer, RefusesMessagesOfNoRelayClientWithoutTrace) {
    fwk::cService service;
    cSwitchServer server(&service);
    StrictMock<MockSwitchServerProtocol> protocol;
    server.SetProtocol(&protocol);
    fwktest::TraceCapture traces;
    for (const char* name : {kMsgRelSwitchReq, kMsgRelConfigReq, kMsgRelSwitchtableChanged}) {
        fwk::cMsg msg(name); // no channel: no client at all
        EXPECT_FALSE(server.ProcessMsg(msg)) << name;
        // InitWithMessage accepts the same message that ProcessMsg refuses, so its result does not
        // tell whether a relay client sent it.
        EXPECT_TRUE(server.InitWithMessage(msg)) << name;
    }
    EXPECT_TRUE(traces.Entries().empty());
    // No client has connected to this server, so there is no one to notify, and the call reports
    // that with false.
    EXPECT_FALSE(server.SendCleanupSwtProfileNotify("swt-1"));
}

TEST(SwitchServer, TimeChangeGoesToItsSlotOnlyWhenHandedOver) {
    fwk::cService service;
    cSwitchServer server(&service);
    StrictMock<MockSwitchServerProtocol> protocol;
    server.SetProtocol(&protocol);
    fwk::cMsg timeChanged(kMsgSystemTimeChanged);
    // The stub's own map has no entry for it.
    EXPECT_FALSE(server.ProcessMessageHandlers(timeChanged));
    // The slot gets the same message object that was handed over, not a copy.
    EXPECT_CALL(protocol, OnSystemTimeChanged(Ref(timeChanged)));
    server.OnSystemTimeChanged(timeChanged);
}

} // namespace
