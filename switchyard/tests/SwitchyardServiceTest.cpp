// The relay manager's service in the test process, its service-control and log
// connections taken by a fake peer: run levels, the cycle and the start-up delay,
// the input watches and their audit records, the requests it answers itself.
#include "FakePeer.h"
#include "RelayTestSupport.h"
#include "switchyard.h"

#include "journalio/AuditApi.h"
#include "switchio/cSwitchClient.h"
#include "switchio/ccMagneticSensorStatusResponse.h"
#include "switchio/ccRelaisConfigChanged.h"
#include "switchio/ccRelaisConfigResponse.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_swt_switchhandler.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TraceCapture.h"
#include "syskit/sysk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using switchyardtest::Command;
using switchyardtest::Outputs;
using namespace switchIO;

// Text of the record with which Audits() closes a batch. It has to differ from the service's own
// audit texts, or a batch would end too early.
constexpr char kMarker[] = "--marker--";

class Service : public testing::Test {
protected:
    // The addresses go into the process-wide properties before the service is made and Init runs.
    // Set-up ends only once the scmClient connection is up, since the tests then send run levels
    // through the peer straight away.
    void SetUp() override {
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.SetStringForKey("scm.sap", m_peer.Sap());
        properties.SetStringForKey("log.sap", m_peer.Sap());
        properties.SetStringForKey("switchyard.sap", "127.0.0.1:" + std::to_string(m_port));
        m_service = std::make_unique<switchYard::cSwitchYardService>();
        // Traces stay out of the audit records the peer sees.
        m_traces = std::make_unique<fwktest::TraceCapture>();
        ASSERT_TRUE(m_service->Init("switchyard", 0));
        ASSERT_TRUE(Run([&] { return m_peer.Connected("scmClient"); }));
    }
    // The properties outlive the fixture, so the keys are removed here to keep one test's ports
    // and folders out of the next. The switchtable keys are set by just some of the tests, the
    // three addresses by SetUp.
    void TearDown() override {
        m_service->DeInit();
        m_service.reset();
        m_traces.reset();
        for (const char* key : {"scm.sap", "log.sap", "switchyard.sap", "switchtable.cronfile",
                                "switchtable.crondlog", "switchtable.crontab"}) {
            fwk::fwkProperties().RemoveKey(key);
        }
    }

    // Service and peer are driven together until done() holds, so a condition may depend on
    // messages going both ways. The callers take false to mean that it was not reached.
    bool Run(const std::function<bool()>& done) {
        return fwktest::RunUntil({m_service.get(), &m_peer}, done);
    }
    // Counts over the whole test, because the fixture does not clear m_peer.confirmed.
    size_t Confirmations(int level) const {
        return static_cast<size_t>(
            std::count(m_peer.confirmed.begin(), m_peer.confirmed.end(), level));
    }
    // The confirmations argument is a total since the test began, not an increase: asking for
    // level 1 a third time needs 3, as a smaller number would already be met by the earlier ones.
    // A failed ASSERT leaves just this helper, and the calling test goes on.
    void Level(int level, size_t confirmations = 1) {
        ASSERT_TRUE(m_peer.RunLevel(level));
        ASSERT_TRUE(Run([&] { return Confirmations(level) >= confirmations; }))
            << "level " << level;
    }
    // Levels 6 (and the log connection), 19 and 20.
    void Operate() {
        // Waiting for the second confirmation of 6 ensures that the log connection is up, so audit
        // records written from here on can reach the peer.
        Level(6, 2);
        Level(19);
        Level(20);
    }
    // Each round moves the test clock by 250 ms and then calls RunOnce until it reports nothing
    // more to do, so that work due at that time is finished before the clock moves again.
    // Cycles(4) is thus one second of test time, whatever the real time.
    void Cycles(int count) {
        for (int i = 0; i < count; ++i) {
            fwk::cClock::Advance(250);
            while (m_service->RunOnce(0)) {
            }
        }
    }
    // The audit messages that reached the log since the last call.
    std::vector<std::string> Audits() {
        // The marker is written after the records of interest, so once it is the last one at the
        // peer, those before it have arrived too. This also lets a test prove that nothing was
        // recorded, without waiting for a timeout.
        logClient::CreateAuditRecord("system", "info", "Test.Marker", kMarker);
        EXPECT_TRUE(Run([&] {
            return !m_peer.audits.empty() &&
                   m_peer.audits.back() == std::string("Test.Marker ") + kMarker;
        }));
        // The relay manager's own records; failure traces become records of their own.
        std::vector<std::string> audits;
        // The range stops one short of the end to leave out the marker.
        std::copy_if(m_peer.audits.begin(), m_peer.audits.end() - 1, std::back_inserter(audits),
                     [](const std::string& audit) { return audit.rfind("System.Trace", 0) != 0; });
        // Emptying the list starts the next batch. Tests also call Audits() and ignore the result,
        // just to drop the records of the start-up.
        m_peer.audits.clear();
        return audits;
    }
    // Hands the configuration straight to the handler, without a connection. The tests call it
    // before Operate(), because the delay has to be known when level 20 starts the cycle.
    void UseStartupDelay(int rangeSeconds) {
        RelayMgrConfig config;
        config.SetUseStartupSwitchDelay(true);
        config.SetStartupSwitchDelayRandomRangeSeconds(rangeSeconds);
        ccRelaisConfigChanged changed;
        changed.SetRelayMgrConfig(config);
        m_service->OnRelaisConfigChanged(&changed);
    }
    // A state file that cannot be read counts as off. The tests write rm1 and look at led2 to
    // learn whether a cycle has run, since the cycle carries the one over to the other.
    bool Led2() {
        std::string text;
        return board::ReadStateFile("led2", text) && text == "1\n";
    }
    // The scheduler as Run makes it, its files in the test's folder and no crontab.
    void Scheduler() {
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.SetStringForKey("switchtable.cronfile", m_box.Dir().File("switchtable.cron"));
        properties.SetStringForKey("switchtable.crondlog", m_box.Dir().File("crond.log"));
        properties.SetStringForKey("switchtable.crontab", m_box.Dir().File("no-crontab"));
        // The paths must be set before this call, so that the scheduler works in the test's
        // folder. A service made anew needs the call again.
        m_service->CreateSwitchtable();
    }

    // Members are destroyed in reverse order, so the folders and the peer outlive the service that
    // uses them.
    switchyardtest::BoxFolders m_box;
    switchyardtest::FakePeer m_peer;
    unsigned short m_port = fwktest::FreePort();
    std::unique_ptr<switchYard::cSwitchYardService> m_service;
    std::unique_ptr<fwktest::TraceCapture> m_traces;
};

// Level() waits for each confirmation before the next level is sent, which makes the order in
// m_peer.confirmed predictable: 1 to 6, 6 again, then 7 to 20.
TEST_F(Service, EveryRunLevelIsConfirmedAndLevelSixAgainOnTheFirstLogConnection) {
    for (int level = 1; level <= 20; ++level) {
        Level(level, level == 6 ? 2 : 1);
    }
    std::vector<int> expected;
    for (int level = 1; level <= 20; ++level) {
        expected.push_back(level);
    }
    // The second confirmation of 6 comes when the log connection is up.
    auto six = std::find(m_peer.confirmed.begin(), m_peer.confirmed.end(), 6);
    ASSERT_NE(six, m_peer.confirmed.end());
    std::vector<int> withoutSecondSix = m_peer.confirmed;
    // The search starts one place behind the first 6. With the first at index 5 it begins at index
    // 6, so the repeat is erased and the first stays in its place.
    withoutSecondSix.erase(
        std::find(withoutSecondSix.begin() + (six - m_peer.confirmed.begin()) + 1,
                  withoutSecondSix.end(), 6));
    EXPECT_EQ(withoutSecondSix, expected);
    EXPECT_EQ(Confirmations(6), 2u);
    // One digit per relay, 1 for on: relay_s1 comes first, relay_s2 second and relay_w2 last, as
    // the switching tests below show.
    EXPECT_EQ(Outputs(), "0000") << "level 19 starts the relays";
    ASSERT_TRUE(board::WriteStateFile("rm1", "1"));
    Cycles(1);
    EXPECT_TRUE(Led2()) << "level 20 starts the 250 ms cycle";
}

// The delay is drawn at random from the range, so the test cannot expect one value. It checks what
// holds for any draw: below ten seconds and a multiple of 1000 ms.
TEST_F(Service, TheStartUpDelayDefersTheFirstCycleByWholeSeconds) {
    UseStartupDelay(10);
    ASSERT_TRUE(board::WriteStateFile("rm1", "1"));
    Operate();
    int waited = 0;
    // Steps of 250 ms would reveal a delay that is not whole seconds: a first cycle after 3000 ms
    // passes, one after 3250 ms leaves a remainder of 250. The limit ends the loop if the LED
    // never comes on, and the checks below then fail.
    while (!Led2() && waited < 10000) {
        Cycles(1);
        waited += 250;
    }
    EXPECT_TRUE(Led2());
    EXPECT_LT(waited, 10000);
    EXPECT_EQ(waited % 1000, 0) << "the delay is whole seconds";
    ASSERT_TRUE(board::WriteStateFile("rm1", "0"));
    Cycles(1);
    EXPECT_FALSE(Led2()) << "then every 250 ms";
}

// The delay is switched on here but has a range of 0, so the very first 250 ms step must already
// run a cycle.
TEST_F(Service, AStartUpDelayWithoutRangeStartsTheCycleAtOnce) {
    UseStartupDelay(0);
    ASSERT_TRUE(board::WriteStateFile("rm1", "1"));
    Operate();
    Cycles(1);
    EXPECT_TRUE(Led2());
}

// One case of the button test: how many 250 ms cycles the button is held, and the audit records
// expected for it in their order.
struct Press {
    int cycles;
    std::vector<std::string> records;
};

class TestButton : public Service, public testing::WithParamInterface<Press> {};

TEST_P(TestButton, PressLengthGivesItsRecords) {
    Operate();
    Audits();
    ASSERT_TRUE(board::WriteStateFile("testbutton", "1"));
    Cycles(GetParam().cycles);
    ASSERT_TRUE(board::WriteStateFile("testbutton", "0"));
    // One more cycle lets the service read the released button before the records are compared.
    Cycles(1);
    EXPECT_EQ(Audits(), GetParam().records);
}

// The escape is the single Latin-1 byte for ö. It ends before the "s", which is no hex digit, so
// the literal needs no split.
const std::string kShort = "Rel.Action Testtaste kurz ausgel\xF6st.";
const std::string kLong = "Rel.Action Testtaste lang ausgel\xF6st.";

// The values sit on both sides of the limits. One cycle (250 ms) is too short to count, 2 cycles
// (500 ms) give the short record, 39 still give just that, and 40 (10 s) add the long one. Holding
// on to 200 cycles repeats neither.
INSTANTIATE_TEST_SUITE_P(Cycles, TestButton,
                         testing::Values(Press{1, {}}, Press{2, {kShort}}, Press{39, {kShort}},
                                         Press{40, {kShort, kLong}}, Press{200, {kShort, kLong}}),
                         [](const testing::TestParamInfo<Press>& info) {
                             // The cycle count becomes part of the test name, so it must differ
                             // between cases: gtest requires unique names.
                             return std::to_string(info.param.cycles);
                         });

// A valid reading counts towards detection when one of its first three numbers is above 2000;
// exactly 2000 and -5000 do not. The last number tells whether the reading is valid. Ten counted
// readings make a detection.
TEST_F(Service, MagneticManipulationIsRecordedWhenItBeginsAndEnds) {
    Operate();
    Audits();
    ASSERT_TRUE(board::WriteStateFile("magsensor", "2001 0 0 25 1"));
    Cycles(9);
    EXPECT_TRUE(Audits().empty()) << "nine readings above the threshold";
    ASSERT_TRUE(board::WriteStateFile("magsensor", "0 0 2000 25 0"));
    Cycles(3);
    EXPECT_TRUE(Audits().empty()) << "invalid readings change no counter";
    // The nine readings from before still count, as the three invalid ones neither added to them
    // nor reset them. This single reading is therefore the tenth and brings the detection.
    ASSERT_TRUE(board::WriteStateFile("magsensor", "2001 0 2001 25 1"));
    Cycles(1);
    EXPECT_EQ(Audits(), (std::vector<std::string>{"Rel.Action Magnetische Manipulation eingetragen",
                                                  "Rel.Action Magnetische Manipulation erkannt"}));
    Cycles(20);
    EXPECT_TRUE(Audits().empty()) << "a lasting detection is recorded once";
    ASSERT_TRUE(board::WriteStateFile("magsensor", "2000 -5000 0 25 1"));
    Cycles(5);
    EXPECT_EQ(Audits(), std::vector<std::string>{
                            "Rel.Action Magnetische Manipulation wird nicht mehr erkannt"});
    ASSERT_TRUE(board::WriteStateFile("magsensor", "0 2500 0 25 1"));
    // The second detection again takes ten readings, now on the second number. It gives "erkannt"
    // without "eingetragen", which was recorded with the first detection.
    Cycles(10);
    EXPECT_EQ(Audits(), std::vector<std::string>{"Rel.Action Magnetische Manipulation erkannt"});

    ccMagneticSensorStatusResponse answer;
    m_service->OnMagneticSensorStatusRequest(&answer);
    EXPECT_TRUE(answer.GetFuse());
}

TEST_F(Service, SwitchRequestsAreAuditedThenSwitchedAtOnce) {
    Operate();
    Audits();
    // The fields are relay, command, priority, duration, delay, power and profile id. The power is
    // set separately here, and the audit record then shows the percentage in place of on or off.
    Command power{board::power_4, command_on, 2, "inf", "0s"};
    power.power = 50;
    Command tabled{board::relay_w1, command_off, 9, "1h", "", 0, "night-1"};
    // The number 8 names no relay of the box. The command gets no audit record, and the commands
    // next to it are still carried out.
    Command beyond{static_cast<board::_RelaisNameEnum>(8), command_on};
    ccRelaisSwitchCommand* request =
        switchyardtest::Request({{board::relay_s1, command_on, 1, "inf"}, power, tabled, beyond});
    ccRelaisSwitchResponse answer;
    m_service->OnRelaisSwitchRequest(request, &answer);
    request->Release();
    EXPECT_EQ(Audits(),
              (std::vector<std::string>{
                  "Rel.Action Schalte relay_s1 --> on Verzoegerung:  Dauer: inf Prioritaet: mittel",
                  "Rel.Action Schalte power_4 --> Power (%): 50 Verzoegerung: 0s Dauer: inf "
                  "Prioritaet: hoch",
                  "Rel.Action Schalte relay_w1 --> off Verzoegerung:  Dauer: 1h Prioritaet: 9 "
                  "Swt-ProfileID: night-1"}));
    // Six answers to four commands: one command can yield more than one, so the count must not be
    // compared with the number of commands.
    EXPECT_EQ(answer.GetSwitchResponseCount(), 6);
    // relay_s1 was switched on with priority 1 but stays off, because power_4 came with priority 2
    // and decides.
    EXPECT_EQ(Outputs(), "0100") << "power_4 at 50 % on priority 2 rules relay_s2";
}

// A client that lost its connection sends its request again under the same
// transaction id: the repeat is answered as the first was and applied once, so a later
// command is not undone by it and a duration runs from the first arrival. Past the
// repeat window the id is forgotten.
TEST_F(Service, ARepeatedTransactionIdIsAppliedOnce) {
    Operate();
    // Declared before the client, which holds a pointer to it, so that it is destroyed after the
    // client.
    switchyardtest::SwitchAnswers answers;
    switchClient::cSwitchClient client(&m_peer);
    client.SetProtocol(&answers);
    client.Start();
    ASSERT_TRUE(Run([&] { return client.IsConnected(); }));
    // The count is taken before sending, and the wait is for exactly one more, so an answer to an
    // earlier request cannot be mistaken for this one.
    auto send = [&](const fwk::s_uuid& tid, const Command& command) {
        const int before = answers.answers;
        client.SendRelaisSwitchCommandAsync(tid, switchyardtest::Request({command}));
        return Run([&] { return answers.answers == before + 1; });
    };
    Audits();

    const fwk::s_uuid first = fwk::s_uuid::Create();
    ASSERT_TRUE(send(first, {board::relay_s1, command_on, 1, "30m"}));
    EXPECT_EQ(Outputs(), "1000");
    // Eight cycles are two seconds, so the repeat below still falls within the window.
    Cycles(8);
    ASSERT_TRUE(send(fwk::s_uuid::Create(), {board::relay_s1, command_off, 1, "inf"}));
    EXPECT_EQ(Outputs(), "0000");
    // The same id and command as the first request. Carried out again, it would undo the off
    // command and show "1000". It is still answered as accepted, but leaves no third audit record
    // below.
    ASSERT_TRUE(send(first, {board::relay_s1, command_on, 1, "30m"}));
    EXPECT_EQ(Outputs(), "0000") << "the repeat changed nothing";
    EXPECT_EQ(answers.entries, (std::vector<std::string>{"accepted ", "accepted ", "accepted "}));
    EXPECT_EQ(Audits(), (std::vector<std::string>{
                            "Rel.Action Schalte relay_s1 --> on Verzoegerung:  Dauer: 30m "
                            "Prioritaet: mittel",
                            "Rel.Action Schalte relay_s1 --> off Verzoegerung:  Dauer: inf "
                            "Prioritaet: mittel"}));

    fwk::cClock::Advance(60000);
    ASSERT_TRUE(send(first, {board::relay_s1, command_on, 1, "30m"}));
    EXPECT_EQ(Outputs(), "1000") << "a minute later the id is a new request";
    client.Stop();
}

TEST_F(Service, TheConfigurationAnswerAlwaysHoldsFourRelays) {
    // The first pass asks before a configuration has arrived, the second after one that names just
    // relay_w1. Both answers must list four relays, so those missing are filled in with their
    // defaults.
    for (bool received : {false, true}) {
        if (received) {
            RelayMgrConfig config;
            RelayConfig relay;
            relay.SetRelayName(board::relay_w1);
            relay.SetWaitForSwitchCommandAfterPowerOn(true);
            config.SetRelayConfig(board::relay_w1, relay);
            ccRelaisConfigChanged changed;
            changed.SetRelayMgrConfig(config);
            m_service->OnRelaisConfigChanged(&changed);
        }
        ccRelaisConfigResponse answer;
        m_service->OnRelaisConfigRequest(&answer);
        const RelayMgrConfig& config = answer.GetRelayMgrConfig();
        ASSERT_EQ(config.GetRelayConfigCount(), 4);
        int name = 0;
        for (auto it = config.GetRelayConfigIterator(); it != config.GetRelayConfigEnd();
             ++it, ++name) {
            // The iterator gives the relays in ascending order of name, so the running number from
            // 0 to 3 also proves that none is missing or doubled.
            EXPECT_EQ(it->second.GetRelayName(), name);
            EXPECT_EQ(it->second.GetWaitForSwitchCommandAfterPowerOn(),
                      received && name == board::relay_w1);
        }
        fwk::cSerializeBuffer bytes;
        EXPECT_TRUE(answer.Serialize(bytes)) << "the answer can be sent";
    }
}

TEST_F(Service, SystemInformationByKind) {
    const struct {
        const char* kind;
        std::vector<std::string> answers;
    } cases[] = {
        {"process", {"RES %s active=true"}},
        {"selftest-startup", {"PENDING %s", "RES %s selftest=ok"}},
        {"selftest-runtime", {"RES %s selftest=ok"}},
        {"other", {}},
    };
    for (const auto& c : cases) {
        // Cleared for each kind, so that a late or surplus answer is not hidden among those of the
        // kind before.
        m_peer.sysinfo.clear();
        const fwk::s_uuid tid = fwk::s_uuid::Create();
        ASSERT_TRUE(m_peer.SystemInfo(c.kind, tid));
        // A run level after the question shows the answers, if any, have arrived.
        Level(1, &c - cases + 1);
        std::vector<std::string> expected;
        for (std::string answer : c.answers) {
            // Each answer in the table must contain %s. Without it find() returns npos, and
            // replace() throws std::out_of_range.
            answer.replace(answer.find("%s"), 2, tid.ToString(""));
            expected.push_back(answer);
        }
        EXPECT_EQ(m_peer.sysinfo, expected) << c.kind;
    }
}

// A request with a command of a deleted switch table is dropped whole: the commands
// before it are audited, none is switched, the answer stays empty. A command of a table
// the box never held is carried out.
TEST_F(Service, RequestsOfABlacklistedSwitchTableAreDropped) {
    Scheduler();
    Operate();
    // The table is first made known and then deleted, which puts its id on the blacklist. The
    // empty handler list is enough, as just the id matters here.
    m_service->OnRelaisSwitchtableChanged("night", "", "", fwk::s_list_swt_switchhandler());
    m_service->OnRelaisSwitchtableDeleted("night");
    EXPECT_EQ(m_service->Blacklist().Ids(), std::vector<std::string>{"night"});
    Audits();
    ccRelaisSwitchCommand* request =
        switchyardtest::Request({{board::relay_s1, command_on, 1, "inf"},
                                 {board::relay_s2, command_on, 1, "inf", "", 0, "night"}});
    ccRelaisSwitchResponse answer;
    m_service->OnRelaisSwitchRequest(request, &answer);
    request->Release();
    EXPECT_EQ(answer.GetSwitchResponseCount(), 0);
    EXPECT_EQ(Outputs(), "0000");
    EXPECT_EQ(Audits().size(), 1u) << "the command before the blacklisted one was audited";
    // The trace is counted rather than searched for, so a second report for the same request would
    // fail the test.
    EXPECT_EQ(std::count_if(m_traces->Entries().begin(), m_traces->Entries().end(),
                            [](const fwk::cTraceEntry& entry) {
                                return entry.module == "SERVICE" && entry.id == "009" &&
                                       entry.text == "Ignoring switch request, profileId is "
                                                     "blacklisted: night";
                            }),
              1);

    request = switchyardtest::Request({{board::relay_s2, command_on, 1, "inf", "", 0, "morning"}});
    ccRelaisSwitchResponse other;
    m_service->OnRelaisSwitchRequest(request, &other);
    request->Release();
    EXPECT_EQ(other.GetSwitchResponseCount(), 1);
    EXPECT_EQ(Outputs(), "0100") << "a table the box never held";
}

// The blacklist outlives a restart of the relay manager: the service made again takes
// it from its file.
TEST_F(Service, TheBlacklistIsTakenFromItsFileAtTheStart) {
    Scheduler();
    m_service->OnRelaisSwitchtableChanged("night", "", "", fwk::s_list_swt_switchhandler());
    m_service->OnRelaisSwitchtableDeleted("night");
    // The assignment below builds the new service before it destroys the old one, so the old one
    // must be shut down first: both are set up with the same address.
    m_service->DeInit();
    m_service = std::make_unique<switchYard::cSwitchYardService>();
    ASSERT_TRUE(m_service->Init("switchyard", 0));
    Scheduler();
    EXPECT_EQ(m_service->Blacklist().Ids(), std::vector<std::string>{"night"});
}

TEST_F(Service, APeerCannotRaiseTheServicesOwnTimerMessages) {
    fwk::cPropertyList& properties = fwk::fwkProperties();
    properties.SetStringForKey("switchtable.cronfile", m_box.Dir().File("switchtable.cron"));
    properties.SetStringForKey("switchtable.crontab", m_box.Dir().File("no-crontab"));
    m_service->CreateSwitchtable();
    // The test stops at level 19 on purpose. Level 20 would start the service's own cycle, and
    // led2 would no longer show whether the peer's message had caused one.
    Level(19);
    ASSERT_TRUE(board::WriteStateFile("rm1", "1"));
    fwktest::RecordingClient stranger(&m_peer, "switchClient", m_port);
    stranger.Start();
    ASSERT_TRUE(Run([&] { return stranger.IsConnected(); }));
    for (const char* name : {"SWITCHYARD::CYCLICUPDATECHECK", "SWITCHYARD::STARTUPDELAYELAPSED",
                             "SWITCHYARD::UPDATE_CRONTAB"}) {
        fwk::cMsg msg(name);
        ASSERT_GT(stranger.Send(msg), 0);
    }
    // A request behind them shows they have all been handled.
    fwk::cMsg request(kMsgRelConfigReq);
    // It goes over the same connection as the three messages, so its answer comes after they were
    // dealt with.
    ASSERT_GT(stranger.Send(request), 0);
    ASSERT_TRUE(Run([&] { return stranger.Find(kMsgRelConfigRes) != nullptr; }));
    EXPECT_FALSE(Led2()) << "no cycle ran";
    EXPECT_FALSE(fwk::cFile::Exists(m_box.Dir().File("switchtable.cron")))
        << "no crontab update ran";
    properties.RemoveKey("switchtable.cronfile");
    properties.RemoveKey("switchtable.crontab");
}

TEST_F(Service, ExitShutsTheRelaysDownAndRecordsTheStop) {
    Operate();
    ccRelaisSwitchCommand* request =
        switchyardtest::Request({{board::relay_w2, command_on, 1, "inf"}});
    ccRelaisSwitchResponse answer;
    m_service->OnRelaisSwitchRequest(request, &answer);
    request->Release();
    Audits();
    EXPECT_EQ(Outputs(), "0001");
    // The signal is dispatched as a message within the process, so the test process itself is not
    // interrupted.
    fwk::cMsg exit("SYSTEM::SIGNAL-INT");
    m_service->DispatchToService(exit);
    EXPECT_EQ(Outputs(), "0000");
    EXPECT_TRUE(m_service->IsExiting());
    EXPECT_TRUE(Run([&] {
        // The peer stores a record as its id, a space and its text. The stop record has no text,
        // hence the space at the end.
        return std::find(m_peer.audits.begin(), m_peer.audits.end(), "Modul.Stop ") !=
               m_peer.audits.end();
    }));
    fwk::cData file;
    EXPECT_TRUE(fwk::cFile::ReadAll(sysk::GetSystemDir(1) + "/relay_w2.dat", file));
}

} // namespace
