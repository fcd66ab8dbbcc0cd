// The relay command tool as a process against a relay manager stub in the test:
// what it sends for its options, its argument errors, and how it tells cron whether
// its command was carried out.
#include "switchio/ISwitchServerProtocol.h"
#include "switchio/cSwitchServer.h"
#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"

#include "fwk/cService.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The relay manager's stub, recording the switch requests it is given and answering
// each command with `result`.
class cRecordingYard : public fwk::cService, public switchServer::ISwitchServerProtocol {
public:
    explicit cRecordingYard(unsigned short port = fwktest::FreePort(),
                            std::string result = "accepted")
        : m_result(std::move(result)) {
        m_server.SetProtocol(this);
        Init("switchyard", port);
    }
    ~cRecordingYard() override { DeInit(); }
    std::string Sap() const { return "127.0.0.1:" + std::to_string(GetPort()); }

    void OnRelaisSwitchRequest(switchIO::ccRelaisSwitchCommand* command,
                               switchIO::ccRelaisSwitchResponse* answer) override {
        std::string text;
        for (auto it = command->GetSwitchCommandListIterator();
             it != command->GetSwitchCommandListEnd(); ++it) {
            const auto& c = **it;
            auto* entry = new switchIO::ccRelaisSwitchResponse::SwitchResponse;
            entry->setRelaisName("relay_s1");
            entry->setSwitchResult(m_result);
            entry->setSwitchRejectReason(m_result == "accepted" ? " " : "priority\x1b[2J");
            answer->AddSwitchResponse(entry);
            text += std::to_string(c.getRelaisName()) + " " + std::to_string(c.getRelaisCommand()) +
                    " " + std::to_string(c.getPriority()) + " [" + c.getDuration() + "] [" +
                    c.getActivationDelay() + "] [" + c.getSwtProfileId() + "] " +
                    std::to_string(c.getPowerPercent()) + " " + std::to_string(c.getForceRandom()) +
                    ";";
        }
        requests.push_back(text);
    }
    void OnRelaisSwitchStatusRequest(switchIO::ccRelaisSwitchStatusRequest*,
                                     switchIO::ccRelaisSwitchStatusResponse*) override {}
    void OnRelaisConfigChanged(switchIO::ccRelaisConfigChanged*) override {}
    void OnRelaisConfigRequest(switchIO::ccRelaisConfigResponse*) override {}
    void OnMagneticSensorStatusRequest(switchIO::ccMagneticSensorStatusResponse*) override {}
    void OnRelaisSwitchtableChanged(const std::string&, const std::string&, const std::string&,
                                    const fwk::s_list_swt_switchhandler&) override {}
    void OnRelaisSwitchtableDeleted(const std::string&) override {}
    void OnSystemTimeChanged(fwk::cMsg&) override {}

    std::vector<std::string> requests;

private:
    std::string m_result;
    switchServer::cSwitchServer m_server{this};
};

std::string Switchctl() {
    return fwktest::BinDir() + "/switchctl";
}

// One run of the tool: the request the relay manager gets (none on an argument
// error) and, for an argument error, the whole output.
struct Run {
    const char* name;
    std::vector<std::string> options;
    std::string request;
    std::string output;
};

class Runs : public testing::TestWithParam<Run> {};

TEST_P(Runs, SendOneRequestOrRefuseTheArguments) {
    cRecordingYard yard;
    std::vector<std::string> arguments = GetParam().options;
    arguments.insert(arguments.end(), {"-switchyard.sap", yard.Sap(), "-trace.levels", "none"});
    fwktest::ChildProcess tool(Switchctl(), arguments);
    ASSERT_TRUE(fwktest::RunUntil(
        {&yard}, [&] { return !tool.Running(); }, 10000));
    EXPECT_EQ(tool.Wait(1000), 0);
    const std::string output = tool.Output();
    if (GetParam().request.empty()) {
        EXPECT_EQ(output, GetParam().output);
        EXPECT_TRUE(yard.requests.empty());
        return;
    }
    // Whatever was written before the tool ended has arrived by now.
    fwktest::RunUntil(
        {&yard}, [&] { return !yard.requests.empty(); }, 2000);
    EXPECT_EQ(yard.requests, std::vector<std::string>{GetParam().request});
    EXPECT_EQ(output.find("switchyard connected\nSend SendRelaisSwitchCommandAsync, tid: "), 0u)
        << output;
    EXPECT_NE(output.find("\nOnSwitchYardConnect()\n"), std::string::npos) << output;
}

const std::string kUsage = "Usage:\n"
                           "\t-command switch -name <relay_s1|relay_s2|relay_w1|relay_w2> "
                           "-priority <0..4> -state <on|off|disc> -delay "
                           "<delay> -duration <duration> -id <Profile-ID>\n"
                           "\t-command switch -name <power_4|power_s|power_w> -priority <0..4> "
                           "-state <on|off|disc> -delay <delay> "
                           "-duration <duration> -power <powerPercent> -id <Profile-ID>\n";

INSTANTIATE_TEST_SUITE_P(
    Options, Runs,
    testing::Values(
        Run{"RelayOn",
            {"-command", "switch", "-name", "relay_s1", "-state", "on", "-priority", "4",
             "-duration", "inf", "-id", "night-1"},
            "0 2 4 [inf] [] [night-1] 0 0;",
            ""},
        Run{"PriorityAbove4IsRefused",
            {"-command", "switch", "-name", "relay_w2", "-state", "disc", "-priority", "7"},
            "",
            "parameter 'priority' out of range 0..4\nerror: Invalid Argument\n"},
        Run{"NegativePriorityIsRefused",
            {"-command", "switch", "-name", "relay_w2", "-state", "disc", "-priority", "-1"},
            "",
            "parameter 'priority' out of range 0..4\nerror: Invalid Argument\n"},
        Run{"TextsPassUnchecked",
            {"-command", "switch", "-name", "relay_s2", "-state", "off", "-duration", "5;reboot",
             "-delay", "soon"},
            "1 1 0 [5;reboot] [soon] [] 0 0;",
            ""},
        Run{"PowerGroupWithoutStateIsOn",
            {"-command", "switch", "-name", "power_s", "-power", "40", "-priority", "2"},
            "6 2 2 [] [] [] 40 0;",
            ""},
        Run{"NoCommand", {"-name", "relay_s1"}, "", kUsage + "error: Invalid Argument\n"},
        Run{"OtherCommand", {"-command", "status"}, "", kUsage + "error: Invalid Argument\n"},
        Run{"UnknownName",
            {"-command", "switch", "-name", "relay_x", "-state", "on"},
            "",
            "unknown value in parameter 'name'error: \n"},
        Run{"BadStateForARelay",
            {"-command", "switch", "-name", "relay_w1", "-state", "maybe"},
            "",
            "unknown value in parameter 'state'error: \n"}),
    [](const testing::TestParamInfo<Run>& info) { return info.param.name; });

// The tool as a crontab row runs it, standard error kept: its exit code and what it
// wrote there, once the relay manager stub (if any) has served it.
struct Ended {
    int code;
    std::string errors;
};

Ended RunAsCron(const std::string& sap, fwk::cService* yard) {
    fwktest::ChildProcess tool(
        "/bin/sh",
        {"-c", Switchctl() + " -command switch -name relay_s1 -state on -switchyard.sap " + sap +
                   " -bus.reconnect-ms 100 -trace.levels none 2>&1 >/dev/null"});
    const auto ended = [&] { return !tool.Running(); };
    if (yard != nullptr) {
        fwktest::RunUntil({yard}, ended, 10000);
    }
    // Its own bound is 5 s; a loaded machine starts it slowly.
    const int code = tool.Wait(30000);
    return {code, tool.Output()};
}

TEST(Switchctl, SaysWhenNoRelayManagerTookTheCommand) {
    const Ended ended = RunAsCron("127.0.0.1:" + std::to_string(fwktest::FreePort()), nullptr);
    EXPECT_EQ(ended.code, 1);
    EXPECT_EQ(ended.errors.find("switchctl: command not carried out: no relay manager reached at "
                                "127.0.0.1:"),
              0u)
        << ended.errors;
}

TEST(Switchctl, SaysWhenTheRelayManagerRefusedTheCommand) {
    cRecordingYard yard(fwktest::FreePort(), "rejected");
    const Ended ended = RunAsCron(yard.Sap(), &yard);
    EXPECT_EQ(ended.code, 1);
    // The reason comes from the relay manager: it reaches the console escaped.
    EXPECT_EQ(ended.errors, "switchctl: command not carried out: relay relay_s1 rejected, "
                            "reason: priority\\x1b[2J\n");
}

TEST(Switchctl, WaitsForARelayManagerThatComesBackWithinItsBound) {
    const unsigned short port = fwktest::FreePort();
    fwktest::ChildProcess tool(Switchctl(),
                               {"-command", "switch", "-name", "relay_s1", "-state", "on",
                                "-switchyard.sap", "127.0.0.1:" + std::to_string(port),
                                "-bus.reconnect-ms", "100", "-trace.levels", "none"});
    // The relay manager is restarting: it listens again a second and a half later.
    ::usleep(1500000);
    cRecordingYard yard(port);
    ASSERT_TRUE(fwktest::RunUntil(
        {&yard}, [&] { return !tool.Running(); }, 10000));
    EXPECT_EQ(tool.Wait(1000), 0) << tool.Output();
    EXPECT_EQ(yard.requests.size(), 1u);
}

} // namespace
