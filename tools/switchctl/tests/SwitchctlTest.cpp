// The relay command tool as a process against a relay manager stub in the test: what it
// sends for its options, its result line, how it reads what the relay manager answers
// (a refusal's reason escaped, a command ignored), and that a command resent after a
// lost connection keeps its transaction id. Its exit codes and lines against the whole
// box are the tools' table (tools/common/tests).
#include "switchio/ISwitchServerProtocol.h"
#include "switchio/cSwitchServer.h"
#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"

#include "fwk/cChannel.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cRef.h"
#include "fwk/cService.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The relay manager's stub, recording the switch requests it is given and answering
// each command with `result` and `reason` (no entry at all for "ignored").
class cRecordingYard : public fwk::cService, public switchServer::ISwitchServerProtocol {
public:
    explicit cRecordingYard(unsigned short port = fwktest::FreePort(),
                            std::string result = "accepted", std::string reason = "")
        : m_result(std::move(result)), m_reason(std::move(reason)) {
        m_server.SetProtocol(this);
        Init("switchyard", port);
    }
    ~cRecordingYard() override {
        m_channels.clear();
        DeInit();
    }
    void InitMessageMap() override {
        AddEntry("SOCKET::CONNECT", &cRecordingYard::OnSocketConnect, nullptr);
    }
    std::string Sap() const { return "127.0.0.1:" + std::to_string(GetPort()); }

    void OnRelaisSwitchRequest(switchIO::ccRelaisSwitchCommand* command,
                               switchIO::ccRelaisSwitchResponse* answer) override {
        std::string text;
        for (auto it = command->GetSwitchCommandListIterator();
             it != command->GetSwitchCommandListEnd(); ++it) {
            const auto& c = **it;
            if (m_result != "ignored") {
                auto* entry = new switchIO::ccRelaisSwitchResponse::SwitchResponse;
                entry->setRelaisName(board::RelaisNameText(c.getRelaisName()));
                entry->setRelaisCommand(switchIO::RelaisCommandText(c.getRelaisCommand()));
                entry->setSwitchResult(m_result);
                entry->setSwitchRejectReason(m_reason);
                answer->AddSwitchResponse(entry);
            }
            text += std::to_string(c.getRelaisName()) + " " + std::to_string(c.getRelaisCommand()) +
                    " " + std::to_string(c.getPriority()) + " [" + c.getDuration() + "] [" +
                    c.getActivationDelay() + "] [" + c.getSwtProfileId() + "] " +
                    std::to_string(c.getPowerPercent()) + " " + std::to_string(c.getForceRandom()) +
                    ";";
        }
        requests.push_back(text);
        if (dropFirst && requests.size() == 1) {
            // The connection goes before the answer: the tool never sees it.
            for (auto& channel : m_channels) {
                (*channel)->Close();
            }
        }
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
    bool dropFirst = false;

private:
    void OnSocketConnect(fwk::cMsg& msg) {
        m_channels.push_back(std::make_unique<fwk::cRef<fwk::cChannel>>());
        m_channels.back()->Set(msg.GetChannel());
    }

    std::string m_result;
    std::string m_reason;
    switchServer::cSwitchServer m_server{this};
    std::vector<std::unique_ptr<fwk::cRef<fwk::cChannel>>> m_channels;
};

// switchctl to its end, standard error kept apart: its exit code and both outputs.
struct Ended {
    int code;
    std::string out;
    std::string errors;
};

Ended RunSwitchctl(const std::vector<std::string>& options, const std::string& sap,
                   cRecordingYard* yard) {
    fwktest::TempDir dir;
    std::string command = fwktest::BinDir() + "/switchctl -command switch";
    for (const std::string& option : options) {
        command += " '" + option + "'";
    }
    // Standard error comes through the pipe, standard output goes to a file.
    command += " -switchyard.sap " + sap + " -bus.reconnect-ms 100 2>&1 1>" + dir.File("out");
    fwktest::ChildProcess tool("/bin/sh", {"-c", command});
    const auto ended = [&] { return !tool.Running(); };
    if (yard != nullptr) {
        fwktest::RunUntil({yard}, ended, 15000);
    }
    // Its own bound is 5 s; a loaded machine starts it slowly.
    const int code = tool.Wait(30000);
    fwk::cData out;
    fwk::cFile::ReadAll(dir.File("out"), out);
    return {code, out.ToByteString(), tool.Output()};
}

// One command line: the request the relay manager gets and the result line.
struct Run {
    const char* name;
    std::vector<std::string> options;
    std::string request;
    std::string line;
};

class Runs : public testing::TestWithParam<Run> {};

TEST_P(Runs, SendOneRequestAndPrintItsResult) {
    cRecordingYard yard;
    const Ended ended = RunSwitchctl(GetParam().options, yard.Sap(), &yard);
    EXPECT_EQ(ended.code, 0) << ended.errors;
    // Whatever was written before the tool ended has arrived by now.
    fwktest::RunUntil(
        {&yard}, [&] { return !yard.requests.empty(); }, 2000);
    EXPECT_EQ(yard.requests, std::vector<std::string>{GetParam().request});
    EXPECT_EQ(ended.out, GetParam().line);
    EXPECT_EQ(ended.errors, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, Runs,
    testing::Values(Run{"RelayOn",
                        {"-name", "relay_s1", "-state", "on", "-priority", "4", "-duration", "inf",
                         "-id", "night-1"},
                        "0 2 4 [inf] [] [night-1] 0 0;",
                        "relay_s1: on, priority 4, accepted\n"},
                    Run{"TextsPassUnchecked",
                        {"-name", "relay_s2", "-state", "off", "-duration", "5;reboot", "-delay",
                         "soon"},
                        "1 1 0 [5;reboot] [soon] [] 0 0;",
                        "relay_s2: off, priority 0, accepted\n"},
                    Run{"PowerGroupWithoutStateIsOn",
                        {"-name", "power_s", "-power", "40", "-priority", "2"},
                        "6 2 2 [] [] [] 40 0;",
                        "power_s: power 40%, priority 2, accepted (power_s on)\n"}),
    [](const testing::TestParamInfo<Run>& info) { return info.param.name; });

// What the relay manager answers decides the exit code and the line on standard error;
// its words reach the console escaped.
struct Answer {
    const char* name;
    const char* result;
    const char* reason;
    int code;
    const char* errors;
};

class Answers : public testing::TestWithParam<Answer> {};

TEST_P(Answers, DecideTheExitCodeAndLine) {
    cRecordingYard yard(fwktest::FreePort(), GetParam().result, GetParam().reason);
    const Ended ended =
        RunSwitchctl({"-name", "relay_s1", "-state", "on", "-id", "night"}, yard.Sap(), &yard);
    EXPECT_EQ(ended.code, GetParam().code);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    Results, Answers,
    testing::Values(
        Answer{"RefusedWithAReasonOfEscapes", "rejected", "priority\x1b[2J", 1,
               "switchctl: relay_s1: on, priority 0, rejected: priority\\x1b[2J\n"},
        Answer{"AnUnknownResult", "maybe", "", 1, "switchctl: relay_s1: on, priority 0, maybe\n"},
        Answer{"AcceptedButNotKept", "accepted", "status not saved, not kept over a restart", 4,
               "switchctl: relay_s1: on, priority 0, accepted: status not saved, not kept over "
               "a restart\n"},
        Answer{"IgnoredAsItsSwitchTableEnded", "ignored", "", 1,
               "switchctl: relay_s1: on, priority 0, ignored by the relay manager (switch table "
               "night is no longer in force)\n"}),
    [](const testing::TestParamInfo<Answer>& info) { return info.param.name; });

TEST(Switchctl, WaitsForARelayManagerThatComesBackWithinItsBound) {
    const unsigned short port = fwktest::FreePort();
    fwktest::ChildProcess tool(fwktest::BinDir() + "/switchctl",
                               {"-command", "switch", "-name", "relay_s1", "-state", "on",
                                "-switchyard.sap", "127.0.0.1:" + std::to_string(port),
                                "-bus.reconnect-ms", "100"});
    // The relay manager is restarting: it listens again a second and a half later.
    ::usleep(1500000);
    cRecordingYard yard(port);
    ASSERT_TRUE(fwktest::RunUntil(
        {&yard}, [&] { return !tool.Running(); }, 10000));
    EXPECT_EQ(tool.Wait(1000), 0);
    EXPECT_EQ(tool.Output(), "relay_s1: on, priority 0, accepted\n");
    EXPECT_EQ(yard.requests.size(), 1u);
}

// The connection goes after the request arrived and before its answer: the tool sends
// the command again under the same transaction id, so the relay manager's stub answers
// the repeat with its first answer and the relay manager is asked once.
TEST(Switchctl, ResendsUnderTheSameTransactionIdAfterALostConnection) {
    cRecordingYard yard;
    yard.dropFirst = true;
    const Ended ended =
        RunSwitchctl({"-name", "relay_w1", "-state", "off", "-duration", "inf"}, yard.Sap(), &yard);
    EXPECT_EQ(ended.code, 0) << ended.errors;
    EXPECT_EQ(ended.out, "relay_w1: off, priority 0, accepted\n");
    EXPECT_EQ(yard.requests.size(), 1u);
}

} // namespace
