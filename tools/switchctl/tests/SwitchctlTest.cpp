// The relay command tool as a process against a relay manager stub in the test:
// what it sends for its options, its argument errors and its end without a relay
// manager.
#include "switchio/ISwitchServerProtocol.h"
#include "switchio/cSwitchServer.h"
#include "switchio/ccRelaisSwitchCommand.h"

#include "fwk/cService.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The relay manager's stub, recording the switch requests it is given.
class cRecordingYard : public fwk::cService, public switchServer::ISwitchServerProtocol {
public:
    cRecordingYard() {
        m_server.SetProtocol(this);
        Init("switchyard", fwktest::FreePort());
    }
    ~cRecordingYard() override { DeInit(); }
    std::string Sap() const { return "127.0.0.1:" + std::to_string(GetPort()); }

    void OnRelaisSwitchRequest(switchIO::ccRelaisSwitchCommand* command,
                               switchIO::ccRelaisSwitchResponse*) override {
        std::string text;
        for (auto it = command->GetSwitchCommandListIterator();
             it != command->GetSwitchCommandListEnd(); ++it) {
            const auto& c = **it;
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

TEST(Switchctl, GivesUpAfterFiveSecondsWithoutARelayManager) {
    fwktest::ChildProcess tool(Switchctl(), {"-command", "switch", "-name", "relay_s1", "-state",
                                             "on", "-switchyard.sap",
                                             "127.0.0.1:" + std::to_string(fwktest::FreePort()),
                                             "-bus.reconnect-ms", "100", "-trace.levels", "none"});
    EXPECT_EQ(tool.Wait(10000), 0);
    EXPECT_EQ(tool.Output(), "OnTimeout()\n");
}

} // namespace
