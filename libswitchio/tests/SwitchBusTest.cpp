// The relay client in this process against the relay stub in a test relay manager
// (switchio_stub_peer) over loopback.
#include "PeerAnswers.h"
#include "mocks/MockSwitchClientProtocol.h"
#include "mocks/MockSwitchServerProtocol.h"

#include "switchio/ISwitchClientProtocol.h"
#include "switchio/RelayMessageNames.h"
#include "switchio/cSwitchClient.h"
#include "switchio/cSwitchServer.h"
#include "switchio/ccRelaisConfigChanged.h"
#include "switchio/ccRelaisSwtChanged.h"

#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"
#include "fwk/s_swt_switchhandler.h"
#include "fwktest/Bytes.h"
#include "fwktest/Process.h"
#include "fwktest/TraceCapture.h"
#include "fwktest/Loopback.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace switchIO;
using switchClient::cSwitchClient;

namespace {

// What the owner of a relay client was told, in order; payloads as their bytes.
class cRecorder : public switchClient::ISwitchClientProtocol {
public:
    // One recorded callback: slot is the method's name, tid stays default-made for callbacks that
    // carry no transaction id, and detail holds the error text, the profile id or the payload's
    // bytes in hex.
    struct Call {
        std::string slot;
        fwk::s_uuid tid;
        std::string detail;
    };

    void OnConnect(cSwitchClient*) override { m_calls.push_back({"OnConnect", {}, ""}); }
    void OnClose(cSwitchClient*) override { m_calls.push_back({"OnClose", {}, ""}); }
    void OnError(cSwitchClient*, const std::string& text) override {
        m_calls.push_back({"OnError", {}, text});
    }
    void OnRelaisSwitchResponse(cSwitchClient*, const fwk::s_uuid& tid,
                                const ccRelaisSwitchResponse& response) override {
        // The response is turned into text during the call, so the recorder keeps no reference to
        // it afterwards.
        m_calls.push_back({"OnRelaisSwitchResponse", tid, fwktest::HexOf(response)});
    }
    void OnRelaisSwitchStatusResponse(cSwitchClient*, const fwk::s_uuid& tid,
                                      ccRelaisSwitchStatusResponse& response) override {
        m_calls.push_back({"OnRelaisSwitchStatusResponse", tid, fwktest::HexOf(response)});
    }
    void OnRelaisConfigResponse(cSwitchClient*, const fwk::s_uuid& tid,
                                ccRelaisConfigResponse& response) override {
        m_calls.push_back({"OnRelaisConfigResponse", tid, fwktest::HexOf(response)});
    }
    void OnMagneticSensorStatusResponse(cSwitchClient*, const fwk::s_uuid& tid,
                                        ccMagneticSensorStatusResponse& response) override {
        m_calls.push_back({"OnMagneticSensorStatusResponse", tid, fwktest::HexOf(response)});
    }
    void OnCleanSwtProfileNotify(cSwitchClient*, const std::string& profileId) override {
        m_calls.push_back({"OnCleanSwtProfileNotify", {}, profileId});
    }

    const std::vector<Call>& Calls() const { return m_calls; }
    // Returns copies in the order recorded, or an empty list when the slot was never called. Tests
    // therefore check for empty, often as a wait condition, before they take an element.
    std::vector<Call> Of(const std::string& slot) const {
        std::vector<Call> found;
        for (const Call& call : m_calls) {
            if (call.slot == slot) {
                found.push_back(call);
            }
        }
        return found;
    }

private:
    std::vector<Call> m_calls;
};

// A started relay client and what its owner hears.
struct RelayClient {
    explicit RelayClient(fwk::cService* service) : client(service) {
        // The recorder is attached before Start, so the connect cannot happen while no one is
        // listening for it.
        client.SetProtocol(&recorder);
        client.Start();
    }
    // Asks the record and not the client, so it stays true after the connection has been lost.
    bool Connected() const { return !recorder.Of("OnConnect").empty(); }

    // Must stay declared before the client: members are destroyed in reverse order, so the client,
    // which was given this recorder's address, goes first.
    cRecorder recorder;
    cSwitchClient client;
};

// A client of any name that keeps every message it receives.
class cPlainClient : public fwk::cServiceClient {
public:
    cPlainClient(fwk::cService* service, const std::string& name, const std::string& sap)
        : cServiceClient(service, name, sap, "PLAIN::ON-CONNECT", "PLAIN::ON-CLOSE") {
        // Registered as a sink before Start, so that the connect message is kept too. It is
        // received[0], and the first answer from the peer is received[1].
        service->RegisterMessageSink(this);
        Start();
    }
    bool DispatchMessage(fwk::cMsg& msg) override {
        received.push_back(msg);
        return true;
    }
    std::vector<fwk::cMsg> received;
};

// A message as a peer could send it, with the payload it carries (or none).
struct RawMessage {
    const char* name;
    // Makes a new object at each call, because the result is handed to a message with
    // AssignObject; the table entry itself holds no payload.
    std::function<fwk::ISerialize*()> payload;
};

fwk::ISerialize* NoPayload() {
    return nullptr;
}

// Called once for a local probe and again for the command that is sent. Both must get the same
// contents, since the peer's lines are compared with the probe's text.
void AddSampleCommands(ccRelaisSwitchCommand& command) {
    auto* on = new ccRelaisSwitchCommand::SwitchCommand;
    on->setRelaisName(board::relay_s2);
    on->setRelaisCommand(command_on);
    on->setPriority(2);
    on->setDuration("inf");
    command.AddSwitchCommand(on);
    auto* off = new ccRelaisSwitchCommand::SwitchCommand;
    off->setRelaisName(board::power_4);
    off->setRelaisCommand(command_off);
    off->setPriority(4);
    off->setDuration("15m");
    off->setSwtProfileId("swt-7");
    command.AddSwitchCommand(off);
}

void AddSampleNames(ccRelaisSwitchStatusRequest& request) {
    request.setRelaisName(board::relay_w1);
    request.setRelaisName(board::power_s);
}

// Gives equal handlers at each call, so a test can send one list and build the expected peer line
// from another.
fwk::s_list_swt_switchhandler SampleHandlers() {
    fwk::s_swt_action action;
    action.type = "on";
    action.duration = "1h";
    action.minutes = "30";
    action.hours = "6";
    action.days = "*";
    action.months = "*";
    action.weekday = "1-5";
    fwk::s_swt_switchhandler handler;
    handler.type = "relay_s1";
    handler.priority = "2";
    handler.actions.push_back(action);
    fwk::s_list_swt_switchhandler handlers;
    handlers.push_back(handler);
    return handlers;
}

class SwitchBus : public testing::Test {
protected:
    // The order matters: the properties are in place before a test builds its clients, and the
    // peer, being a process of its own, gets the address as an argument. Waiting for the port lets
    // the first connection attempt find a listener.
    void SetUp() override {
        fwk::fwkProperties().SetStringForKey("bus.reconnect-ms", "50");
        fwk::fwkProperties().SetStringForKey("switchyard.sap", m_sap);
        m_peer = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/switchio_stub_peer",
            std::vector<std::string>{"-switchyard.sap", m_sap});
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
    }
    // The property list is shared by the whole process, so what SetUp put there is taken out again
    // before the next test.
    void TearDown() override {
        fwk::fwkProperties().RemoveKey("bus.reconnect-ms");
        fwk::fwkProperties().RemoveKey("switchyard.sap");
    }
    // Runs this process's service until the condition holds, for at most 5000 ms. The peer needs
    // no turn here, since it runs by itself.
    bool RunUntil(const std::function<bool()>& done) { return fwktest::RunUntil({&m_service}, done, 5000); }
    // Where the peer wrote this whole line, or npos.
    std::size_t PeerLine(const std::string& line) {
        // The added line breaks make the match cover a whole line, the first one included. They
        // also leave the result as an offset into the plain output: for a, line break, b, line
        // break, the search for b gives 2, which is where b starts. Output without its final line
        // break does not match yet.
        return ("\n" + m_peer->Output()).find("\n" + line + "\n");
    }
    bool PeerSaid(const std::string& line) { return PeerLine(line) != std::string::npos; }
    bool WaitForPeer(const std::string& line) {
        return RunUntil([&] { return PeerSaid(line); });
    }
    // The calls the peer's server interface received, in order.
    std::vector<std::string> ServerCalls() {
        std::vector<std::string> calls;
        const std::string output = m_peer->Output();
        std::size_t start = 0;
        for (std::size_t end = output.find('\n'); end != std::string::npos;
             start = end + 1, end = output.find('\n', start)) {
            const std::string line = output.substr(start, end - start);
            // With start position 0, rfind can match only at the beginning of the line. Lines such
            // as recv, unhandled or closed are skipped this way.
            if (line.rfind("On", 0) == 0) {
                calls.push_back(line);
            }
        }
        return calls;
    }
    // Has the peer's stub send its clean-up notice; the stub's result.
    bool Cleanup(const std::string& profileId) {
        // A short-lived client under a name other than switchClient, so the control request does
        // not make it one of the stub's own clients. It goes away when the function returns.
        cPlainClient control(&m_service, "switchTestControl", m_sap);
        EXPECT_TRUE(RunUntil([&] { return control.IsConnected(); }));
        fwk::cMsg request("SWITCHTEST::CLEANUP-REQ");
        request.SetTid(fwk::s_uuid::Create());
        request.AssignObject(new fwk::s_string(profileId));
        fwk::cMsg reply;
        EXPECT_TRUE(control.SendSync(request, reply, 5000, "SWITCHTEST::CLEANUP-RES"));
        const auto* result = reply.GetObject<fwk::s_bool>();
        // A reply without an s_bool counts as false. A reply that never came has already failed
        // the EXPECT_TRUE above, so it cannot pass unnoticed as an expected refusal.
        return result != nullptr && *result;
    }
    std::string RecvLine(const std::string& name, const std::string& tid,
                         const std::string& payload) {
        return "recv " + name + " from switchClient tid=" + tid + " payload=" + payload;
    }
    // Returns void because ASSERT_TRUE can be used only in such functions. After it, OnConnect is
    // the first recorded call, and tests count on that when they look at Calls()[1] or expect a
    // size of 2.
    void Connect(RelayClient& relay) {
        ASSERT_TRUE(RunUntil([&] { return relay.Connected(); }));
    }

    // Declared before m_sap, which is built from it; members are initialised in the order of their
    // declaration.
    const unsigned short m_port = fwktest::FreePort();
    const std::string m_sap = "127.0.0.1:" + std::to_string(m_port);
    std::unique_ptr<fwktest::ChildProcess> m_peer;
    fwk::cService m_service;
};

// One request and what must come of it.
struct Exchange {
    std::function<void(cSwitchClient&, const fwk::s_uuid&)> send;
    std::string requestName;
    std::string requestPayload; // its long text form as the peer read it
    std::string serverCall;     // the server slot's call as the peer writes it
    std::string answerSlot;
    std::string answer; // the answer payload's bytes
};

struct RequestCase {
    const char* name;
    // A plain function pointer, so the cases are lambdas without captures. The exchange is built
    // when the test runs and not while static objects are being initialised.
    Exchange (*make)();
};

void PrintTo(const RequestCase& requestCase, std::ostream* os) {
    *os << requestCase.name;
}

Exchange SwitchCommandExchange(bool withCommands) {
    ccRelaisSwitchCommand probe;
    if (withCommands) {
        AddSampleCommands(probe);
    }
    ccRelaisSwitchResponse answer;
    // The expected answer is worked out here from an equal request, so the table needs no fixed
    // byte strings.
    switchtest::FillSwitchResponse(probe, answer);
    // The flag is captured by value because the lambda runs after this function has returned. It
    // makes its own command then, as the probe is gone by that time.
    return {[withCommands](cSwitchClient& client, const fwk::s_uuid& tid) {
                auto* command = new ccRelaisSwitchCommand;
                if (withCommands) {
                    AddSampleCommands(*command);
                }
                client.SendRelaisSwitchCommandAsync(tid, command);
            },
            kMsgRelSwitchReq,
            probe.ToString(""),
            "OnRelaisSwitchRequest " + probe.ToString("SI"),
            "OnRelaisSwitchResponse",
            fwktest::HexOf(answer)};
}

const RequestCase kRequestCases[] = {
    {"SwitchCommand", [] { return SwitchCommandExchange(true); }},
    // An answer the server leaves untouched travels as it was made.
    {"SwitchCommandWithoutCommands", [] { return SwitchCommandExchange(false); }},
    {"SwitchStatus",
     [] {
         ccRelaisSwitchStatusRequest probe;
         AddSampleNames(probe);
         ccRelaisSwitchStatusResponse answer;
         switchtest::FillStatusResponse(probe, answer);
         return Exchange{[](cSwitchClient& client, const fwk::s_uuid& tid) {
                             auto* request = new ccRelaisSwitchStatusRequest;
                             AddSampleNames(*request);
                             client.GetRelaisSwitchStatusAsync(tid, request);
                         },
                         kMsgRelSwitchStatusReq,
                         probe.ToString(""),
                         "OnRelaisSwitchStatusRequest " + probe.ToString("SI"),
                         "OnRelaisSwitchStatusResponse",
                         fwktest::HexOf(answer)};
     }},
    {"RelayConfig",
     [] {
         // The request carries no payload, so the peer's recv line says none and the expected
         // answer depends on nothing that is sent.
         ccRelaisConfigResponse answer;
         switchtest::FillConfigResponse(answer);
         return Exchange{[](cSwitchClient& client, const fwk::s_uuid& tid) {
                             client.GetRelaisConfigAsync(tid);
                         },
                         kMsgRelConfigReq,
                         "none",
                         "OnRelaisConfigRequest",
                         "OnRelaisConfigResponse",
                         fwktest::HexOf(answer)};
     }},
    {"MagneticSensor",
     [] {
         ccMagneticSensorStatusResponse answer;
         switchtest::FillMagneticSensorResponse(answer);
         return Exchange{[](cSwitchClient& client, const fwk::s_uuid& tid) {
                             client.GetMagneticSensorStatusAsync(tid);
                         },
                         kMsgMagSensorReq,
                         "none",
                         "OnMagneticSensorStatusRequest",
                         "OnMagneticSensorStatusResponse",
                         fwktest::HexOf(answer)};
     }},
};

// SwitchBus already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class SwitchBusRequest : public SwitchBus, public testing::WithParamInterface<RequestCase> {};

TEST_P(SwitchBusRequest, IsAnsweredOnItsChannelUnderItsTransactionId) {
    const Exchange exchange = GetParam().make();
    RelayClient relay(&m_service);
    Connect(relay);

    const fwk::s_uuid tid = fwk::s_uuid::Create();
    exchange.send(relay.client, tid);
    ASSERT_TRUE(RunUntil([&] { return !relay.recorder.Of(exchange.answerSlot).empty(); }));

    // Copied, because Of returns a temporary list that is gone at the end of the statement.
    const cRecorder::Call answer = relay.recorder.Of(exchange.answerSlot)[0];
    EXPECT_EQ(answer.tid, tid);
    EXPECT_EQ(answer.detail, exchange.answer);
    EXPECT_TRUE(PeerSaid(RecvLine(exchange.requestName, tid.ToString(""), exchange.requestPayload)))
        << m_peer->Output();
    EXPECT_EQ(ServerCalls(), std::vector<std::string>{exchange.serverCall});
    EXPECT_EQ(relay.recorder.Calls().size(), 2u); // the connect and the one answer
}

INSTANTIATE_TEST_SUITE_P(Requests, SwitchBusRequest, testing::ValuesIn(kRequestCases),
                         [](const testing::TestParamInfo<RequestCase>& info) {
                             return std::string(info.param.name);
                         });

// Over loopback, both ends in this process: the relay manager leaves the configuration
// answer as it was made, which its writer refuses (not four relays).
TEST(SwitchClientAndStub, AConfigurationAnswerThatCannotBeWrittenIsReportedAsAFailure) {
    const unsigned short port = fwktest::FreePort();
    fwk::fwkProperties().SetStringForKey("switchyard.sap", "127.0.0.1:" + std::to_string(port));
    fwk::cService relayManager;
    switchServer::cSwitchServer stub(&relayManager);
    // A mock without set actions does nothing when called, so the answer stays unfilled. NiceMock
    // also keeps quiet about calls nobody expected.
    testing::NiceMock<switchtest::MockSwitchServerProtocol> serverProtocol;
    stub.SetProtocol(&serverProtocol);
    ASSERT_TRUE(relayManager.Init("switchyard", port));
    fwk::cService owner;
    cSwitchClient client(&owner);
    // The client has taken the address while it was constructed: the property is removed before
    // Start, and the client still connects.
    fwk::fwkProperties().RemoveKey("switchyard.sap");
    testing::NiceMock<switchtest::MockSwitchClientProtocol> clientProtocol;
    client.SetProtocol(&clientProtocol);
    const fwk::s_uuid tid = fwk::s_uuid::Create();
    bool failed = false;
    // Set before Start, so that no error can come ahead of it. WillOnce also makes a second report
    // a failure.
    EXPECT_CALL(clientProtocol, OnError(&client, std::string(kMsgRelConfigRes) + " " + tid.ToString("") +
                                                     ": payload cannot be written"))
        .WillOnce([&] { failed = true; });
    client.Start();
    // Both ends live in this one process, so both services are driven in the same loop; with only
    // one of them run, the other side would never answer.
    ASSERT_TRUE(fwktest::RunUntil({&relayManager, &owner}, [&] { return client.IsConnected(); }));
    client.GetRelaisConfigAsync(tid);
    EXPECT_TRUE(fwktest::RunUntil({&relayManager, &owner}, [&] { return failed; }));
}

TEST_F(SwitchBus, NoticesReachTheServerWithoutTransactionIdAndGetNoAnswer) {
    RelayClient relay(&m_service);
    Connect(relay);

    const RelayMgrConfig config = switchtest::FourRelayConfig(17);
    relay.client.RelaisConfigChanged(config);
    ccRelaisConfigChanged configNotice;
    configNotice.SetRelayMgrConfig(config);
    ASSERT_TRUE(WaitForPeer("OnRelaisConfigChanged " + configNotice.ToString("SI")));
    // Checked without waiting: the peer writes the recv line before the server slot's call, which
    // has just been seen.
    EXPECT_TRUE(PeerSaid(RecvLine(kMsgRelConfigChanged, "none", configNotice.ToString(""))));

    const fwk::s_list_swt_switchhandler handlers = SampleHandlers();
    relay.client.RelaisSwitchtableChanged("swt-1", "2026-01-01T00:00:00Z", "2026-12-31T23:59:59Z",
                                          handlers);
    ASSERT_TRUE(WaitForPeer("OnRelaisSwitchtableChanged id=swt-1 from=2026-01-01T00:00:00Z "
                            "to=2026-12-31T23:59:59Z handlers=" +
                            handlers.ToString("")));

    // A deletion carries the id alone.
    relay.client.RelaisSwitchtableDeleted("swt-1");
    ASSERT_TRUE(WaitForPeer("OnRelaisSwitchtableDeleted id=swt-1"));
    ccRelaisSwtChanged idOnly;
    idOnly.SetId("swt-1");
    EXPECT_TRUE(PeerSaid(RecvLine(kMsgRelSwitchtableDeleted, "none", idOnly.ToString(""))));

    // Nothing came back for the notices: the next thing to arrive is this answer.
    relay.client.GetRelaisConfigAsync(fwk::s_uuid::Create());
    // The first call is the connect, so the second is whatever arrived first afterwards. An answer
    // to one of the notices would have taken that place ahead of the config answer.
    ASSERT_TRUE(RunUntil([&] { return relay.recorder.Calls().size() >= 2; }));
    EXPECT_EQ(relay.recorder.Calls()[1].slot, "OnRelaisConfigResponse");
}

TEST_F(SwitchBus, TimeChangeReachesTheServiceMapAndNotTheStubsMap) {
    RelayClient relay(&m_service);
    Connect(relay);
    relay.client.SystemTimeChanged();
    ASSERT_TRUE(WaitForPeer("OnSystemTimeChanged SYSTEM::ONTIMECHANGED"));

    const std::size_t received = PeerLine(RecvLine(kMsgSystemTimeChanged, "none", "none"));
    const std::size_t routed = PeerLine("service SYSTEM::ONTIMECHANGED from switchClient");
    const std::size_t called = PeerLine("OnSystemTimeChanged SYSTEM::ONTIMECHANGED");
    // npos is the largest size_t, so a missing routed line would still count as later than the
    // received one. The checks for npos have to come before the comparisons.
    ASSERT_NE(received, std::string::npos) << m_peer->Output();
    ASSERT_NE(routed, std::string::npos) << m_peer->Output();
    EXPECT_LT(received, routed);
    EXPECT_LT(routed, called);
    EXPECT_EQ(ServerCalls().size(), 1u);
}

TEST_F(SwitchBus, TwoClientsEachGetTheirOwnAnswer) {
    RelayClient first(&m_service);
    RelayClient second(&m_service);
    Connect(first);
    Connect(second);

    const fwk::s_uuid firstTid = fwk::s_uuid::Create();
    const fwk::s_uuid secondTid = fwk::s_uuid::Create();
    first.client.GetRelaisConfigAsync(firstTid);
    second.client.GetRelaisConfigAsync(secondTid);
    ASSERT_TRUE(RunUntil([&] {
        return !first.recorder.Of("OnRelaisConfigResponse").empty() &&
               !second.recorder.Of("OnRelaisConfigResponse").empty();
    }));
    EXPECT_EQ(first.recorder.Of("OnRelaisConfigResponse").at(0).tid, firstTid);
    EXPECT_EQ(second.recorder.Of("OnRelaisConfigResponse").at(0).tid, secondTid);
    EXPECT_EQ(first.recorder.Calls().size(), 2u);
    EXPECT_EQ(second.recorder.Calls().size(), 2u);
}

TEST_F(SwitchBus, ConnectAndLossReachTheOwner) {
    RelayClient relay(&m_service);
    Connect(relay);
    ASSERT_EQ(m_peer->Stop(SIGTERM, 5000), 0);
    ASSERT_TRUE(RunUntil([&] { return !relay.recorder.Of("OnClose").empty(); }));
    EXPECT_EQ(relay.recorder.Calls().back().slot, "OnClose");
    EXPECT_FALSE(relay.client.IsConnected());
}

TEST_F(SwitchBus, CleanupNoticeGoesToTheClientOfTheLastSwitchTable) {
    EXPECT_FALSE(Cleanup("swt-0")); // no switch table yet

    RelayClient first(&m_service);
    RelayClient second(&m_service);
    Connect(first);
    Connect(second);
    first.client.RelaisSwitchtableChanged("swt-1", "", "", SampleHandlers());
    // The two clients have separate connections, so the peer must be seen to take the first table
    // before the second is sent. Otherwise either could be the last.
    ASSERT_TRUE(WaitForPeer("OnRelaisSwitchtableChanged id=swt-1 from= to= handlers=" +
                            SampleHandlers().ToString("")));
    second.client.RelaisSwitchtableChanged("swt-2", "", "", {});
    ASSERT_TRUE(WaitForPeer("OnRelaisSwitchtableChanged id=swt-2 from= to= handlers="));

    // swt-1 came from the first client, yet the notice goes to the second. The receiver is the
    // sender of the latest table, and the id is just passed along.
    EXPECT_TRUE(Cleanup("swt-1"));
    ASSERT_TRUE(RunUntil([&] { return !second.recorder.Of("OnCleanSwtProfileNotify").empty(); }));
    EXPECT_EQ(second.recorder.Of("OnCleanSwtProfileNotify")[0].detail, "swt-1");
    EXPECT_TRUE(first.recorder.Of("OnCleanSwtProfileNotify").empty());
}

TEST_F(SwitchBus, CleanupNoticeFailsWhenTheClientOfTheLastSwitchTableHasGone) {
    RelayClient first(&m_service);
    Connect(first);
    {
        RelayClient second(&m_service);
        Connect(second);
        second.client.RelaisSwitchtableChanged("swt-2", "", "", {});
        ASSERT_TRUE(WaitForPeer("OnRelaisSwitchtableChanged id=swt-2 from= to= handlers="));
    }
    // The peer learns of the loss in its own time, so the test waits for its line before asking
    // for the notice.
    ASSERT_TRUE(WaitForPeer("closed switchClient"));
    EXPECT_FALSE(Cleanup("swt-2"));
    // Asked again to show that the first failure does not make the stub turn to the remaining
    // client instead.
    EXPECT_FALSE(Cleanup("swt-2"));

    // The stub and the other client carry on.
    first.client.GetRelaisConfigAsync(fwk::s_uuid::Create());
    ASSERT_TRUE(RunUntil([&] { return !first.recorder.Of("OnRelaisConfigResponse").empty(); }));
    EXPECT_TRUE(first.recorder.Of("OnCleanSwtProfileNotify").empty());
}

// Every message the stub knows, each with the payload it needs.
const RawMessage kStubMessages[] = {
    {kMsgRelSwitchReq,
     [] {
         auto* command = new ccRelaisSwitchCommand;
         AddSampleCommands(*command);
         return static_cast<fwk::ISerialize*>(command);
     }},
    {kMsgRelSwitchStatusReq,
     [] {
         auto* request = new ccRelaisSwitchStatusRequest;
         AddSampleNames(*request);
         return static_cast<fwk::ISerialize*>(request);
     }},
    {kMsgRelConfigChanged,
     [] {
         auto* notice = new ccRelaisConfigChanged;
         notice->SetRelayMgrConfig(switchtest::FourRelayConfig(1));
         return static_cast<fwk::ISerialize*>(notice);
     }},
    {kMsgRelConfigReq, NoPayload},
    {kMsgMagSensorReq, NoPayload},
    {kMsgRelSwitchtableChanged,
     [] {
         auto* table = new ccRelaisSwtChanged;
         table->SetId("swt-9");
         return static_cast<fwk::ISerialize*>(table);
     }},
    {kMsgRelSwitchtableDeleted,
     [] {
         auto* table = new ccRelaisSwtChanged;
         table->SetId("swt-9");
         return static_cast<fwk::ISerialize*>(table);
     }},
};

TEST_F(SwitchBus, ClientsOfAnotherNameAreNotServed) {
    // The messages have the payloads they need and carry a transaction id, so the client's name is
    // what keeps them from being served.
    cPlainClient stranger(&m_service, "otherClient", m_sap);
    ASSERT_TRUE(RunUntil([&] { return stranger.IsConnected(); }));
    for (const RawMessage& raw : kStubMessages) {
        fwk::cMsg msg(raw.name);
        msg.SetTid(fwk::s_uuid::Create());
        msg.AssignObject(raw.payload());
        ASSERT_GT(stranger.Send(msg), 0);
        ASSERT_TRUE(WaitForPeer(std::string("unhandled ") + raw.name + " from otherClient"))
            << m_peer->Output();
    }
    EXPECT_TRUE(ServerCalls().empty());
    EXPECT_FALSE(Cleanup("swt-9")); // its switch table was not taken either
    // The connect message and nothing else: the stub sends no refusal, even for requests with a
    // transaction id.
    ASSERT_EQ(stranger.received.size(), 1u);
    EXPECT_EQ(stranger.received[0].GetType(), "PLAIN::ON-CONNECT");
}

TEST_F(SwitchBus, RequestsWithoutTheirPayloadAreDropped) {
    // Has the name the stub serves, so the messages get as far as the payload check; a plain
    // client can send each message raw.
    cPlainClient relay(&m_service, kSwitchClientName, m_sap);
    ASSERT_TRUE(RunUntil([&] { return relay.IsConnected(); }));
    // Three kinds of wrong payload: none, an unrelated string, and the class that belongs to
    // another request. A null check alone would let the last two through.
    const RawMessage malformed[] = {
        {kMsgRelSwitchReq, NoPayload},
        {kMsgRelSwitchReq, [] { return static_cast<fwk::ISerialize*>(new fwk::s_string("x")); }},
        {kMsgRelSwitchStatusReq, NoPayload},
        {kMsgRelSwitchStatusReq,
         [] { return static_cast<fwk::ISerialize*>(new ccRelaisSwitchCommand); }},
        {kMsgRelConfigChanged, NoPayload},
        {kMsgRelSwitchtableChanged, NoPayload},
        {kMsgRelSwitchtableDeleted,
         [] { return static_cast<fwk::ISerialize*>(new fwk::s_string("swt-9")); }},
    };
    for (const RawMessage& raw : malformed) {
        fwk::cMsg msg(raw.name);
        msg.SetTid(fwk::s_uuid::Create());
        msg.AssignObject(raw.payload());
        ASSERT_GT(relay.Send(msg), 0);
    }
    // Handled in order on one channel: once this is answered, the others were dropped.
    fwk::cMsg last(kMsgRelConfigReq);
    last.SetTid(fwk::s_uuid::Create());
    ASSERT_GT(relay.Send(last), 0);
    ASSERT_TRUE(RunUntil([&] { return relay.received.size() >= 2; }));

    EXPECT_EQ(relay.received[1].GetType(), kMsgRelConfigRes);
    EXPECT_EQ(relay.received[1].GetTid(), last.GetTid());
    // The config request is the only one to reach a server slot. None of the others is reported as
    // unhandled either, so the stub took them by name and then dropped them.
    EXPECT_EQ(ServerCalls(), std::vector<std::string>{"OnRelaisConfigRequest"});
    EXPECT_EQ(m_peer->Output().find("unhandled"), std::string::npos);
}

TEST_F(SwitchBus, ClientWithoutProtocolTracesAndDropsEverything) {
    // Started before the client, so that the trace for the connect is captured as well.
    fwktest::TraceCapture traces;
    cSwitchClient client(&m_service);
    client.Start();
    // Counts all matching entries since the capture began, so the number adds up over the test: 1
    // after the connect, 2 after the config answer, one for each dropped callback.
    auto notImplemented = [&] {
        std::size_t count = 0;
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            if (entry.module == "SYSK" && entry.id == "106" && entry.level == 1 &&
                entry.text == "ISwitchClientProtocol not implemented") {
                ++count;
            }
        }
        return count;
    };
    ASSERT_TRUE(RunUntil([&] { return notImplemented() == 1; })); // the connect
    client.GetRelaisConfigAsync(fwk::s_uuid::Create());
    ASSERT_TRUE(RunUntil([&] { return notImplemented() == 2; })); // its answer
    EXPECT_TRUE(client.IsConnected());
}

} // namespace
