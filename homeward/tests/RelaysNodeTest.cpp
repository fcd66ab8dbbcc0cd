// The relays' node on the whole box from the box configuration. Users share its queue,
// so read-only users keeping it at its bound do not keep an administrator's switch
// commands out, and what a peer left waiting when it went away never runs; its
// failures say what happened.
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "peertest/HanBox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using peertest::HanBox;
using peertest::HanPeer;

const char* const kStatus = "/pux/kmb/cls/relays?method=relay-status-all";
const char* const kSwitch = "/pux/kmb/cls/relays?method=relay-switch-all";
// What one switch command of the administrator may take while the queue is at its
// bound: generous for nine sanitized processes on a loaded machine.
constexpr int kBoundMs = 5000;

std::string SwitchRequest(const std::string& relay, const std::string& state) {
    return HanPeer::Request("POST", kSwitch,
                            HanPeer::Envelope("<relay-switch-all><" + relay + " state=\"" + state +
                                              "\" priority=\"1\" duration=\"inf\" "
                                              "activationDelay=\"0s\"/></relay-switch-all>"));
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class RelaysNode : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The viewer (role CLS) and the service user may read the relays, nothing more.
        s_box = std::make_unique<HanBox>("ADMIN * /pux/kmb\n"
                                         "CLS GET /pux/kmb/cls/relays\n"
                                         "SERVICE GET /pux/kmb/cls/relays\n");
        s_ok = s_box->Up(BOX_CONF, {{"switchyard", s_box->RecordingCrontab()}});
    }
    static void TearDownTestSuite() { s_box.reset(); }
    void SetUp() override { ASSERT_TRUE(s_ok) << s_box->Output(); }

    static std::unique_ptr<HanBox> s_box;
    static bool s_ok;
};

std::unique_ptr<HanBox> RelaysNode::s_box;
bool RelaysNode::s_ok = false;

// Each read-only user pipelines more status reads than one user may have waiting, on
// one keep-alive connection, over and over: the queue stays at its bound (their
// surplus is answered 503) while the administrator's switch commands all go through.
TEST_F(RelaysNode, ReadOnlyUsersAtTheBoundKeepNoAdministratorOut) {
    std::atomic<bool> stop{false};
    std::atomic<int> busy{0};
    std::vector<std::thread> readers;
    for (const char* user : {"viewer", "service"}) {
        readers.emplace_back([&, user] {
            std::string reads;
            for (int i = 0; i < 12; ++i) {
                reads += HanPeer::Request("GET", kStatus);
            }
            while (!stop) {
                HanPeer reader(*s_box, user, "127.0.0.2");
                while (!stop && reader.Connected() && reader.Send(reads)) {
                    for (int i = 0; i < 12; ++i) {
                        std::string body;
                        const int status = reader.Read(body);
                        if (status == 503) {
                            ++busy;
                        } else if (status != 200) {
                            break;
                        }
                    }
                }
            }
        });
    }
    EXPECT_TRUE(fwktest::WaitUntil([&] { return busy > 0; }, 10000)) << "queue at its bound";

    const int busyBefore = busy;
    std::unique_ptr<HanPeer> admin;
    for (int i = 0; i < 35; ++i) {
        const long long start = NowMs();
        if (!admin || !admin->Connected()) {
            admin = std::make_unique<HanPeer>(*s_box, "admin");
        }
        std::string body;
        EXPECT_EQ(
            admin->Exchange(SwitchRequest("relay_w1", i % 2 == 0 ? "on" : "off"), body, kBoundMs),
            201)
            << "command " << i << ": " << body;
        EXPECT_LT(NowMs() - start, kBoundMs) << "command " << i;
    }
    const int busyDuring = busy - busyBefore;
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_GT(busyDuring, 0) << "the readers kept the queue at its bound meanwhile";
}

// While the relay manager is held, a status read keeps the relays busy and two switch
// commands wait behind it; the first one's peer goes away. Once the relay manager
// goes on, the command that stayed runs and the one whose peer left never does.
TEST_F(RelaysNode, AClosedPeersWaitingCommandNeverRuns) {
    const int yard = fwktest::ChildPids(s_box->Scm()->Pid())["switchyard"];
    ASSERT_GT(yard, 0);
    ASSERT_EQ(::kill(yard, SIGSTOP), 0);
    // Each step reaches the processor host well within these pauses, and all of
    // them within the host's time-out for the relay manager's answer.
    constexpr useconds_t kStepUs = 400000;
    HanPeer holder(*s_box, "admin");
    HanPeer staying(*s_box, "admin");
    bool sent = holder.Send(HanPeer::Request("GET", kStatus));
    ::usleep(kStepUs);
    {
        HanPeer leaving(*s_box, "admin");
        sent = sent && leaving.Send(SwitchRequest("relay_s1", "on"));
        ::usleep(kStepUs);
        sent = sent && staying.Send(SwitchRequest("relay_s2", "on"));
        ::usleep(kStepUs);
    }
    ::usleep(kStepUs);
    ::kill(yard, SIGCONT);
    ASSERT_TRUE(sent);

    std::string body;
    EXPECT_EQ(holder.Read(body), 200) << body;
    EXPECT_EQ(staying.Read(body), 201) << body;
    EXPECT_TRUE(fwktest::WaitUntil([] { return s_box->Text("board/relay_s2") == "1\n"; }, 5000));
    // Commands run in their order: had the left one run, its relay would be on by now.
    EXPECT_NE(s_box->Text("board/relay_s1"), "1\n");
}

// A switch POST without a command is no request of the method; a command whose
// relay output failed is answered with what the relay manager does next, and it does:
// the output follows once it can.
TEST_F(RelaysNode, FailuresSayWhatHappensNext) {
    HanPeer admin(*s_box, "admin");
    std::string body;
    for (const std::string& content :
         {std::string(), HanPeer::Envelope("<time><utc>2031-02-03T04:05:06</utc>"
                                           "<local>2031-02-03T05:05:06</local></time>")}) {
        EXPECT_EQ(admin.Exchange(HanPeer::Request("POST", kSwitch, content), body), 501)
            << content << ": " << body;
        EXPECT_NE(body.find("<description>object not found</description>"), std::string::npos)
            << body;
    }

    // The simulated relay cannot be written while a folder stands in its place.
    const std::string relay = s_box->F("board/relay_w2");
    ::unlink(relay.c_str());
    ASSERT_EQ(::mkdir(relay.c_str(), 0755), 0);
    EXPECT_EQ(admin.Exchange(SwitchRequest("relay_w2", "on"), body), 501);
    EXPECT_NE(body.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos) << body;
    EXPECT_NE(body.find("relay: relay_w2 Reason: relay output failed; retried until the "
                        "output follows"),
              std::string::npos)
        << body;
    ASSERT_EQ(::rmdir(relay.c_str()), 0);
    EXPECT_TRUE(fwktest::WaitUntil([&] { return s_box->Text("board/relay_w2") == "1\n"; }, 5000));
}

// A zero duration would end a command as it begins: it is refused as an unreadable one
// is (switchctl's road is the tools' test), for a relay and for a power-step group, and
// nothing is switched or saved.
TEST_F(RelaysNode, AZeroDurationIsRefusedAndSwitchesNothing) {
    HanPeer admin(*s_box, "admin");
    std::string body;
    ASSERT_EQ(admin.Exchange(SwitchRequest("relay_s1", "on"), body), 201) << body;
    const std::string output = s_box->Text("board/relay_s1");
    const std::string saved = s_box->Text("data/relay_s1.dat");
    ASSERT_EQ(output, "1\n");
    const struct {
        const char* command;
        const char* duration;
    } kZeros[] = {{"<relay_s1 state=\"off\" priority=\"4\"", "0s"},
                  {"<relay_s1 state=\"off\" priority=\"4\"", "0h0m0s"},
                  {"<power_s state=\"100\" priority=\"4\"", "0m"}};
    for (const auto& zero : kZeros) {
        const std::string command = std::string("<relay-switch-all>") + zero.command +
                                    " duration=\"" + zero.duration +
                                    "\" activationDelay=\"0s\"/></relay-switch-all>";
        EXPECT_EQ(
            admin.Exchange(HanPeer::Request("POST", kSwitch, HanPeer::Envelope(command)), body),
            501)
            << command;
        EXPECT_NE(body.find("relay: relay_s1 Reason: duration string invalid"), std::string::npos)
            << body;
    }
    EXPECT_EQ(s_box->Text("board/relay_s1"), output);
    EXPECT_EQ(s_box->Text("data/relay_s1.dat"), saved) << "nothing was taken";
}

} // namespace
