// The relays on the test clock: commands, priorities, expiry, the power-step
// groups, start-up from the status files and shutdown.
#include "RelayTestSupport.h"
#include "relaisinterlock.h"

#include "switchio/RelayStatus.h"
#include "switchio/ccRelaisSwitchStatusRequest.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cRef.h"
#include "fwktest/TraceCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <utility>

namespace {

using switchyardtest::Command;
using switchyardtest::Entries;
using switchyardtest::Outputs;
using namespace switchIO;

class Relays : public testing::Test {
protected:
    // Switches, then runs the relay check that follows every request.
    std::vector<std::string> Switch(const std::vector<Command>& commands) {
        ccRelaisSwitchCommand* request = switchyardtest::Request(commands);
        ccRelaisSwitchResponse answer;
        m_interlock->Switch(request, &answer);
        m_interlock->CyclicCheck();
        request->Release();
        return Entries(answer);
    }
    void Advance(long long ms) {
        fwk::cClock::Advance(ms);
        m_interlock->CyclicCheck();
    }
    void Restart() {
        m_interlock = std::make_unique<switchYard::cRelaisInterlock>();
        m_interlock->Startup();
    }

    switchyardtest::BoxFolders m_box;
    std::unique_ptr<switchYard::cRelaisInterlock> m_interlock =
        std::make_unique<switchYard::cRelaisInterlock>();
};

TEST_F(Relays, BeforeStartUpACommandIsRefusedAndNothingIsDriven) {
    EXPECT_EQ(Switch({{board::relay_s1, command_on}}),
              std::vector<std::string>{"relay_s1 on rejected relay not available"});
    EXPECT_EQ(Outputs(), "----");
}

TEST_F(Relays, StartUpWithoutStatusFilesDrivesEveryOutputOff) {
    fwktest::TraceCapture traces;
    m_interlock->Startup();
    EXPECT_EQ(Outputs(), "0000");
    bool traced = false;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        traced = traced || (entry.id == "500" && entry.text == "Switching Relay relay_s1 = true" &&
                            entry.detail == "off");
    }
    EXPECT_TRUE(traced);
}

TEST_F(Relays, HigherPriorityRulesAndExpiryFallsBackToTheNextOrTheDefault) {
    m_interlock->Startup();
    EXPECT_EQ(Switch({{board::relay_s1, command_on, 1, "inf"}}),
              std::vector<std::string>{"relay_s1 on accepted "});
    EXPECT_EQ(Outputs(), "1000");
    EXPECT_EQ(Switch({{board::relay_s1, command_off, 3, "10s"}}),
              std::vector<std::string>{"relay_s1 off accepted "});
    EXPECT_EQ(Outputs(), "0000");
    Advance(9999);
    EXPECT_EQ(Outputs(), "0000");
    Advance(1);
    EXPECT_EQ(Outputs(), "1000") << "the lower priority takes over at the end";

    // Discard removes priority 1; with nothing left the default start-up state (off)
    // applies. Discarding what is not there is accepted too.
    EXPECT_EQ(Switch({{board::relay_s1, command_discard, 1}}),
              std::vector<std::string>{"relay_s1 discard accepted "});
    EXPECT_EQ(Outputs(), "0000");
    EXPECT_EQ(Switch({{board::relay_s1, command_discard, 2}}),
              std::vector<std::string>{"relay_s1 discard accepted "});
}

TEST_F(Relays, UnreadableTextsAndUnknownValuesAreRefusedWithTheirReasons) {
    m_interlock->Startup();
    // A zero duration would end the state before it switched anything.
    EXPECT_EQ(Switch({{board::relay_s2, command_on, 1, "5x"},
                      {board::relay_s2, command_on, 1, "inf", "later"},
                      {board::relay_s2, command_on, 1, ""},
                      {board::relay_s2, command_on, 1, "0s"},
                      {board::relay_s2, command_off, 1, "0h0m0s", "5s"}}),
              (std::vector<std::string>{"relay_s2 on rejected duration string invalid",
                                        "relay_s2 on rejected activation delay string invalid",
                                        "relay_s2 on rejected duration string invalid",
                                        "relay_s2 on rejected duration string invalid",
                                        "relay_s2 off rejected duration string invalid"}));
    // A command beyond the table is refused, its number shown; so is a priority above
    // the highest, which would pin the relay against every other command.
    EXPECT_EQ(Switch({{board::relay_s2, static_cast<RelaisCommandEnum>(9), 1, "inf"},
                      {board::relay_s2, static_cast<RelaisCommandEnum>(-1), 1, "inf"},
                      {board::relay_s2, command_off, 200, "inf"},
                      {board::relay_s2, command_off, 5, "inf"},
                      {board::relay_s2, command_off, 4, "inf"}}),
              (std::vector<std::string>{"relay_s2 9 rejected relay not available",
                                        "relay_s2 -1 rejected relay not available",
                                        "relay_s2 off rejected priority invalid",
                                        "relay_s2 off rejected priority invalid",
                                        "relay_s2 off accepted "}));
    EXPECT_EQ(Outputs(), "0000");
}

TEST_F(Relays, ARelayNameOutOfRangeEndsTheRequest) {
    m_interlock->Startup();
    fwktest::TraceCapture traces;
    EXPECT_EQ(Switch({{board::relay_w2, command_on},
                      {board::relay_none, command_on},
                      {board::relay_w1, command_on}}),
              std::vector<std::string>{"relay_w2 on accepted "});
    EXPECT_EQ(Outputs(), "0001");
    bool traced = false;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        traced = traced || (entry.id == "103" &&
                            entry.text == "cRelaisInterlock::Switch relay name out of range: 4");
    }
    EXPECT_TRUE(traced);
}

struct PowerStep {
    board::_RelaisNameEnum group;
    unsigned percent;
    RelaisCommandEnum command;
    std::string outputs;
};

class PowerSteps : public Relays, public testing::WithParamInterface<PowerStep> {};

TEST_P(PowerSteps, PercentSelectsTheRelay) {
    m_interlock->Startup();
    const PowerStep& step = GetParam();
    Command command{step.group, step.command};
    command.power = step.percent;
    Switch({command});
    EXPECT_EQ(Outputs(), step.outputs);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, PowerSteps,
                         testing::Values(PowerStep{board::power_4, 29, command_on, "1000"},
                                         PowerStep{board::power_4, 0, command_off, "1000"},
                                         PowerStep{board::power_4, 30, command_on, "0100"},
                                         PowerStep{board::power_4, 59, command_on, "0100"},
                                         PowerStep{board::power_4, 60, command_on, "0010"},
                                         PowerStep{board::power_4, 99, command_on, "0010"},
                                         PowerStep{board::power_4, 100, command_on, "0001"},
                                         PowerStep{board::power_4, 255, command_on, "0001"},
                                         PowerStep{board::power_s, 99, command_on, "1000"},
                                         PowerStep{board::power_s, 100, command_on, "0100"},
                                         PowerStep{board::power_w, 99, command_on, "0010"},
                                         PowerStep{board::power_w, 100, command_on, "0001"}),
                         [](const testing::TestParamInfo<PowerStep>& info) {
                             return std::string(board::_RelaisNameStrings[info.param.group]) + "_" +
                                    std::to_string(info.param.percent) + "_" +
                                    RelaisCommandText(info.param.command);
                         });

TEST_F(Relays, APowerStepGroupSharesOneRandomDelay) {
    m_interlock->Startup();
    for (int round = 0; round < 5; ++round) {
        fwktest::TraceCapture traces;
        Command command{board::power_4, command_on, 2, "inf", "100m"};
        command.power = 100;
        EXPECT_EQ(Switch({command}).size(), 4u);
        std::set<std::string> delays;
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            if (entry.id == "510") {
                delays.insert(entry.text.substr(entry.text.find('=')));
            }
        }
        EXPECT_EQ(delays.size(), 1u) << "one delay for the whole group";
    }
}

TEST_F(Relays, ADelayedStateWaitsForItsActivationTime) {
    m_interlock->Startup();
    Command command{board::relay_w1, command_on, 1, "inf", "60s"};
    Switch({command});
    // The delay is drawn below 60 s: within a minute the relay is on.
    EXPECT_EQ(Outputs(), "0000");
    Advance(60000);
    EXPECT_EQ(Outputs(), "0010");
}

TEST_F(Relays, StatusAndConfigurationSkipNamesWithoutARelay) {
    m_interlock->Startup();
    ccRelaisSwitchStatusRequest request;
    request.setRelaisName(board::relay_w2);
    request.setRelaisName(board::power_4);
    request.setRelaisName(static_cast<board::_RelaisNameEnum>(-3));
    ccRelaisSwitchStatusResponse answer;
    m_interlock->Status(&request, &answer);
    ASSERT_EQ(answer.GetRelayStatusCount(), 1);
    EXPECT_EQ(answer.GetRelayStatusListIterator()->GetRelayName(), board::relay_w2);

    RelayConfig config;
    config.SetUseDefaultStartupSwitchState(true);
    config.SetDefaultStartupSwitchState(command_on);
    m_interlock->SetConfig(board::power_w, config);
    m_interlock->SetConfig(static_cast<board::_RelaisNameEnum>(77), config);
    for (int relay = 0; relay < 4; ++relay) {
        EXPECT_FALSE(m_interlock->Control(relay)->GetConfig().UseDefaultStartupSwitchState());
    }
}

TEST_F(Relays, ARestartRestoresTheOutputsFromTheStatusFiles) {
    m_interlock->Startup();
    Switch({{board::relay_s2, command_on, 1, "inf"}, {board::relay_w2, command_on, 2, "1h"}});
    EXPECT_EQ(Outputs(), "0101");
    // A power loss: no shutdown, the outputs fall off.
    for (int relay = 0; relay < 4; ++relay) {
        board::SwitchRelais(static_cast<board::_RelaisNameEnum>(relay), false, 0);
    }
    Restart();
    EXPECT_EQ(Outputs(), "0101");
    Advance(3600000);
    EXPECT_EQ(Outputs(), "0100") << "the finite state ran out while the box was down";
}

TEST_F(Relays, ShutdownSavesWhatWasAppliedThenRefusesEveryCommand) {
    m_interlock->Startup();
    Switch({{board::relay_s1, command_on, 1, "inf"}});
    m_interlock->Shutdown();
    EXPECT_EQ(Outputs(), "0000") << "the default shutdown state is off";
    EXPECT_EQ(Switch({{board::relay_s1, command_on}, {board::power_s, command_on}}),
              (std::vector<std::string>{"  rejected relay not available",
                                        "  rejected relay not available",
                                        "  rejected relay not available"}));
    Restart();
    EXPECT_EQ(Outputs(), "1000") << "the state applied in operation comes back";
}

TEST_F(Relays, AShutdownBeforeStartUpLeavesTheStatusFiles) {
    m_interlock->Startup();
    Switch({{board::relay_w2, command_on, 1, "inf"}});
    m_interlock->Shutdown();
    // A stop before run level 19, once and twice.
    m_interlock = std::make_unique<switchYard::cRelaisInterlock>();
    m_interlock->Shutdown();
    m_interlock->Shutdown();
    Restart();
    EXPECT_EQ(Outputs(), "0001");
}

// A status file that cannot be read whole: besides the load's own trace, a record at
// the error level (which reaches the audit) names the relay, what of its saved status is
// dropped and what the relay starts with instead; the relay then runs on that.
struct DamagedFile {
    const char* name;
    std::size_t keep;   // the bytes of the saved file left, from its start
    bool otherVersion;  // the version header changed
    const char* record; // after "relay_w1: status file relay_w1.dat damaged, "
    const char* output; // relay_w1's output at the start and after the cycles that follow
};

void PrintTo(const DamagedFile& c, std::ostream* out) {
    *out << c.name;
}

class DamagedStatus : public Relays, public testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedStatus, IsRecordedWithWhatIsDroppedAndWhatTheRelayStartsWith) {
    m_interlock->Startup();
    Switch({{board::relay_w1, command_on, 2, "inf"}, {board::relay_w1, command_on, 1, "1h"}});
    m_interlock->Shutdown();
    const std::string path = m_box.Dir().File("data/relay_w1.dat");
    fwk::cData saved;
    ASSERT_TRUE(fwk::cFile::ReadAll(path, saved));
    std::string bytes = saved.ToByteString().substr(0, GetParam().keep);
    if (GetParam().otherVersion) {
        bytes[0] = '\x02';
    }
    ASSERT_TRUE(fwk::cFile::WriteAtomic(path, bytes.data(), bytes.size()));

    fwktest::TraceCapture traces;
    Restart();
    std::vector<std::string> errors;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        if (entry.level == 1) {
            errors.push_back(entry.module + " " + entry.id + " " + entry.text);
        }
    }
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "SERVICE 513 Deserialization of relay_w1 Status failed",
                          std::string("SERVICE 516 relay_w1: status file relay_w1.dat damaged, ") +
                              GetParam().record}));
    EXPECT_EQ(Outputs().substr(2, 1), GetParam().output);
    Advance(60000);
    EXPECT_EQ(Outputs().substr(2, 1), GetParam().output);
}

// The saved file: header 2 bytes, name 6, actual state 32, flag 3, then the active
// register's count 6 and its two states of 32 each, and the delayed register's count.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStatus,
    testing::Values(
        DamagedFile{"of_another_version", std::string::npos, true,
                    "its saved state and its saved active and delayed commands are dropped; "
                    "the relay starts off without them",
                    "0"},
        DamagedFile{"cut_in_the_second_command", 2 + 6 + 32 + 3 + 6 + 32 + 10, false,
                    "its saved active and delayed commands are dropped from the damage on; the "
                    "relay starts on, its saved state, with the commands read before the damage",
                    "1"}),
    [](const testing::TestParamInfo<DamagedFile>& info) { return info.param.name; });

// A file that cannot be replaced: a folder in its place (its own folder made first, as
// the first save would).
class Blocked {
public:
    explicit Blocked(std::string path) : m_path(std::move(path)) {
        ::mkdir(m_path.substr(0, m_path.rfind('/')).c_str(), 0700);
        ::unlink(m_path.c_str());
        EXPECT_EQ(::mkdir(m_path.c_str(), 0755), 0) << m_path;
    }
    ~Blocked() { ::rmdir(m_path.c_str()); }

private:
    std::string m_path;
};

int Count(const fwktest::TraceCapture& traces, const std::string& id, int level) {
    int count = 0;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        count += entry.module == "SERVICE" && entry.id == id && entry.level == level ? 1 : 0;
    }
    return count;
}

struct UnkeptCase {
    const char* blocked; // the file that cannot be written, below the box's folder
    const char* reason;  // what the accepted answer says
    const char* traceId; // the one level-1 trace of the failure
    RelaisCommandEnum actual; // the state reported while it lasts
    std::int64_t heals;  // how long after the folder returns the state is kept
};

class Unkept : public testing::TestWithParam<UnkeptCase> {
protected:
    switchyardtest::BoxFolders m_box;
};

TEST_P(Unkept, AnAcceptedCommandSaysWhatWasNotKeptUntilItIs) {
    switchYard::cRelaisInterlock interlock;
    interlock.Startup();
    fwktest::TraceCapture traces;
    std::vector<std::string> entries;
    {
        Blocked blocked(m_box.Dir().File(GetParam().blocked));
        ccRelaisSwitchCommand* request = switchyardtest::Request({{board::relay_s1, command_on}});
        ccRelaisSwitchResponse answer;
        interlock.Switch(request, &answer);
        interlock.CyclicCheck();
        interlock.MarkUnkept(&answer);
        request->Release();
        entries = Entries(answer);
        for (int cycle = 0; cycle < 20; ++cycle) {
            fwk::cClock::Advance(250);
            interlock.CyclicCheck();
        }
        EXPECT_EQ(interlock.Control(board::relay_s1)->GetStatus().GetActualState()->GetRelayCommand(),
                  GetParam().actual);
    }
    EXPECT_EQ(entries, std::vector<std::string>{std::string("relay_s1 on accepted ") + GetParam().reason});
    EXPECT_EQ(Count(traces, GetParam().traceId, 1), 1) << "traced once, not at every try";
    if (std::string(GetParam().traceId) == "501") {
        EXPECT_EQ(Count(traces, "500", 0), 21) << "every cycle tries again";
    }

    fwk::cClock::Advance(GetParam().heals);
    interlock.CyclicCheck();
    EXPECT_EQ(Outputs(), "1000");
    EXPECT_EQ(interlock.Control(board::relay_s1)->Unkept(), nullptr);
    RelayStatus saved;
    saved.SetRelayName(board::relay_s1); // loads the file
    EXPECT_EQ(saved.GetActualState()->GetRelayCommand(), command_on) << "the file has it";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, Unkept,
    testing::Values(
        // The reported state stays off while the output does not follow.
        UnkeptCase{"board/relay_s1", switchYard::cRelaisControl::kOutputFailed, "501", command_off,
                   0},
        // The output follows; the file is tried again, less often as it goes on.
        UnkeptCase{"data/relay_s1.dat", switchYard::cRelaisControl::kStatusNotKept, "514", command_on,
                   30000}));

TEST_F(Relays, AFailedOutputIsNotReportedAsApplied) {
    m_interlock->Startup();
    {
        Blocked blocked(m_box.Dir().File("board/relay_w1"));
        Switch({{board::relay_w1, command_on}});
        ccRelaisSwitchStatusRequest request;
        request.setRelaisName(board::relay_w1);
        ccRelaisSwitchStatusResponse answer;
        m_interlock->Status(&request, &answer);
        ASSERT_EQ(answer.GetRelayStatusCount(), 1);
        EXPECT_EQ(answer.GetRelayStatusListIterator()->GetActualState()->GetRelayCommand(),
                  command_off);
    }
    Advance(250);
    EXPECT_EQ(Outputs(), "0010");
}

class ClockSteps : public testing::TestWithParam<std::int64_t> {
protected:
    switchyardtest::BoxFolders m_box;
};

// The wall clock steps by the parameter 10 minutes into a one-hour command and a
// delayed one (the monotonic clock runs on); the command still ends one hour after it
// was given, the delay still runs out within its 30 minutes, and the step is told on.
TEST_P(ClockSteps, ARunningDurationKeepsItsLength) {
    constexpr std::int64_t kMinute = 60000;
    switchYard::cRelaisInterlock interlock;
    std::vector<std::int64_t> told;
    interlock.SetClockStepHandler([&](std::int64_t step) { told.push_back(step); });
    interlock.Startup();
    ccRelaisSwitchCommand* request =
        switchyardtest::Request({{board::relay_s1, command_on, 1, "1h"}, {board::relay_s2, command_on, 1, "inf", "30m"}});
    ccRelaisSwitchResponse answer;
    interlock.Switch(request, &answer);
    request->Release();
    interlock.CyclicCheck();
    EXPECT_EQ(Outputs(), "1000");

    fwk::cClock::Advance(10 * kMinute);
    fwk::cClock::Set(fwk::cClock::NowMs() + GetParam());
    interlock.CyclicCheck();
    EXPECT_EQ(told, std::vector<std::int64_t>{GetParam()});
    EXPECT_EQ(Outputs().substr(0, 1), "1") << "a step forward ends nothing";

    // On until a quarter second before its hour is up, then off.
    for (std::int64_t elapsed = 10 * kMinute; elapsed < 60 * kMinute - 250;) {
        const std::int64_t step = std::min<std::int64_t>(10000, 60 * kMinute - 250 - elapsed);
        fwk::cClock::Advance(step);
        elapsed += step;
        interlock.CyclicCheck();
        ASSERT_EQ(Outputs().substr(0, 1), "1") << elapsed;
    }
    fwk::cClock::Advance(250);
    interlock.CyclicCheck();
    // relay_s2's delay, drawn below 30 minutes, has run out too.
    EXPECT_EQ(Outputs(), "0100") << "a step back lengthens nothing";
    EXPECT_EQ(told.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(TwoHours, ClockSteps, testing::Values(2 * 3600000LL, -2 * 3600000LL));

// The box starts with its clock at 1970 (no time kept over the power cut), takes
// commands, the relay manager is killed and started again, and then the time is set. A
// command given at 1970 still runs for its own length from when it was given; a state
// loaded from the status file was timed under the right clock before the power cut and
// keeps its end, also once saved again in this boot; an infinite state's end stays unset.
TEST_F(Relays, AClockSetAfterABootAt1970MovesOnlyTheTimesGivenSince) {
    constexpr long long kMinute = 60000;
    const long long savedAt = switchyardtest::BoxFolders::kStartMs;
    m_interlock->Startup();
    Switch({{board::relay_w1, command_on, 2, "2h"}});
    m_interlock->Shutdown();

    m_box.Boot("boot-2");
    fwk::cClock::Set(5 * kMinute); // 1970-01-01T00:05:00Z
    Restart();
    EXPECT_EQ(Outputs(), "0010") << "the loaded state runs";
    // relay_w1's command below the loaded one has its status saved in this boot.
    Switch({{board::relay_s1, command_on, 1, "1h"},
            {board::relay_s2, command_on, 1, "inf"},
            {board::relay_w1, command_off, 0, "inf"}});
    Advance(10 * kMinute);
    Restart();

    const long long setTo = savedAt + 30 * kMinute;
    fwk::cClock::Set(setTo);
    m_interlock->CyclicCheck();
    auto end = [&](board::_RelaisNameEnum relay) {
        return switchyardtest::StateTimes(m_interlock->Control(relay)->GetStatus()).second;
    };
    EXPECT_EQ(end(board::relay_s1), setTo + 50 * kMinute) << "an hour after it was given";
    EXPECT_EQ(end(board::relay_s2), 0) << "infinite: no end time";
    EXPECT_EQ(end(board::relay_w1), savedAt + 120 * kMinute) << "as loaded";
    EXPECT_EQ(Outputs(), "1110");

    Advance(50 * kMinute - 250);
    EXPECT_EQ(Outputs(), "1110");
    Advance(250);
    EXPECT_EQ(Outputs(), "0110");
    Advance(40 * kMinute);
    EXPECT_EQ(Outputs(), "0100") << "the loaded state ended at its own time";
}

// A command's times after a restart of the relay manager (killed: its status as saved
// after the command) and a step of the wall clock, taken once it runs again or while it
// was down: forward, back, or from a boot at 1970 to the right time. In the new clock
// the command begins and ends as long after it was given as before.
struct CommandKind {
    const char* name;
    const char* duration;
    const char* delay;
};

void PrintTo(const CommandKind& kind, std::ostream* out) {
    *out << kind.name;
}

struct WallStep {
    const char* name;
    long long givenAtMs;                 // the wall clock when the command is given
    std::function<long long()> stepToMs; // where the wall clock is set a minute later
};

void PrintTo(const WallStep& step, std::ostream* out) {
    *out << step.name;
}

struct RestartAndStep : testing::TestWithParam<std::tuple<CommandKind, WallStep, bool>> {
    std::pair<long long, long long> Times() const {
        return switchyardtest::StateTimes(m_interlock->Control(board::relay_s1)->GetStatus());
    }
    void Restart() {
        m_interlock = std::make_unique<switchYard::cRelaisInterlock>();
        m_interlock->Startup();
    }
    // Advances the clock to `atMs` in relay cycles of at most a minute.
    void RunTo(long long atMs) {
        while (fwk::cClock::NowMs() < atMs) {
            fwk::cClock::Advance(std::min(60000LL, atMs - fwk::cClock::NowMs()));
            m_interlock->CyclicCheck();
        }
    }
    std::string Output() const { return Outputs().substr(0, 1); }

    switchyardtest::BoxFolders m_box;
    std::unique_ptr<switchYard::cRelaisInterlock> m_interlock;
};

TEST_P(RestartAndStep, TheCommandKeepsItsTimesInTheNewClock) {
    const auto& [kind, wall, whileDown] = GetParam();
    fwk::cClock::Set(wall.givenAtMs);
    Restart();
    ccRelaisSwitchCommand* request =
        switchyardtest::Request({{board::relay_s1, command_on, 2, kind.duration, kind.delay}});
    ccRelaisSwitchResponse answer;
    m_interlock->SwitchAndCheck(request, &answer);
    request->Release();
    ASSERT_EQ(Entries(answer), std::vector<std::string>{"relay_s1 on accepted "});
    const auto [activation, end] = Times();
    RunTo(wall.givenAtMs + 60000);

    const long long to = wall.stepToMs();
    const long long step = to - fwk::cClock::NowMs();
    if (whileDown) {
        fwk::cClock::Set(to);
        Restart();
    } else {
        Restart();
        fwk::cClock::Set(to);
    }
    m_interlock->CyclicCheck();
    EXPECT_EQ(Times(), std::make_pair(activation + step, end == 0 ? 0 : end + step))
        << "step " << step;

    // What the relay does from here: a delayed command comes at its time, a timed one
    // ends at its time, and every one that is on stays on until then.
    if (activation + step > fwk::cClock::NowMs()) {
        EXPECT_EQ(Output(), "0");
        RunTo(activation + step - 250);
        EXPECT_EQ(Output(), "0") << "not before its time";
        RunTo(activation + step);
    }
    EXPECT_EQ(Output(), "1");
    if (end != 0) {
        RunTo(end + step - 250);
        EXPECT_EQ(Output(), "1") << "not shortened";
        RunTo(end + step);
        EXPECT_EQ(Output(), "0") << "not lengthened";
    } else {
        RunTo(fwk::cClock::NowMs() + 2 * 3600000);
        EXPECT_EQ(Output(), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RestartAndStep,
    testing::Combine(
        testing::Values(CommandKind{"timed", "5m", ""}, CommandKind{"delayed", "inf", "10m"},
                        CommandKind{"infinite", "inf", ""}),
        testing::Values(
            WallStep{"forward", switchyardtest::BoxFolders::kStartMs,
                     [] { return fwk::cClock::NowMs() + 3600000; }},
            WallStep{"back", switchyardtest::BoxFolders::kStartMs,
                     [] { return fwk::cClock::NowMs() - 3600000; }},
            WallStep{"set_after_a_boot_at_1970", 5 * 60000,
                     [] { return switchyardtest::BoxFolders::kStartMs; }}),
        testing::Bool()),
    [](const testing::TestParamInfo<RestartAndStep::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
               (std::get<2>(info.param) ? "_while_down" : "_after_the_restart");
    });

TEST_F(Relays, WaitingForTheFirstCommandKeepsTheLoadedStatesIdle) {
    m_interlock->Startup();
    Switch({{board::relay_s1, command_on, 1, "inf"}});
    m_interlock->Shutdown();
    RelayConfig config;
    config.SetRelayName(board::relay_s1);
    config.SetWaitForSwitchCommandAfterPowerOn(true);
    m_interlock = std::make_unique<switchYard::cRelaisInterlock>();
    m_interlock->SetConfig(board::relay_s1, config);
    m_interlock->Startup();
    EXPECT_EQ(Outputs(), "1000") << "start-up restores the saved output";
    Switch({{board::relay_s1, command_off, 0, "10s"}});
    EXPECT_EQ(Outputs(), "1000") << "the loaded priority 1 outranks the new command";
    Advance(10000);
    EXPECT_EQ(Outputs(), "1000");
}

} // namespace
