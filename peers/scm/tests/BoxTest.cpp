// The whole box from its configuration as scripts/run-box.sh starts it: a fresh start
// says nothing on standard error, Ctrl-C ends it with one line, a clean stop closes the
// firewall ports the box opened, a network service that does not answer holds no HAN
// request, the system status over HTTPS and svcctl carry what every process reports and
// name a process that is down, and svcctl's reboot ends once the box is down.
#include "ScmConfig.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "peertest/HanBox.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The processes of the box configuration by name.
std::set<std::string> BoxProcesses() {
    fwk::cData text;
    EXPECT_TRUE(fwk::cFile::ReadAll(BOX_CONF, text));
    scm::ScmConfig config;
    std::string error;
    EXPECT_TRUE(config.Parse(text.ToByteString(),
                             {{"bin", "."},
                              {"scm.sap", "127.0.0.1:3500"},
                              {"sysk.root", "."},
                              {"board.dir", "."},
                              {"trace.levels", "1"},
                              {"bus.key-file", "."}},
                             error))
        << error;
    std::set<std::string> names;
    for (const scm::ProcessSpec& process : config.processes) {
        names.insert(process.name);
    }
    return names;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

TEST(Box, AFreshStartIsQuietAndCtrlCEndsItWithOneLine) {
    peertest::HanBox box;
    box.keepErrors = true;
    ASSERT_TRUE(box.Up(BOX_CONF)) << box.Output() << box.Errors();
    // The HAN server and the access service's users are the last to come up.
    box.Listen();
    std::string body;
    ASSERT_EQ(
        box.PostReached("/pux/kmb/cls/puxuser/anna",
                        "<usermanagement id=\"anna\"><user-profile><user-name>anna</user-name>"
                        "<password>Anna-Pass-1</password><role-name>Kunde</role-name>"
                        "</user-profile></usermanagement>",
                        body),
        201)
        << body;
    // Under run-box.sh's properties a process prints only its errors: none.
    EXPECT_EQ(Lines(box.Errors()), std::vector<std::string>{});

    // Ctrl-C: the terminal signals its foreground process group, the manager's. Each
    // process of the box leads a group of its own, so the manager alone is signalled and
    // stops them in order.
    const std::map<std::string, int> processes = fwktest::ChildPids(box.Scm()->Pid());
    EXPECT_EQ(processes.size(), BoxProcesses().size());
    for (const auto& process : processes) {
        EXPECT_EQ(::getpgid(process.second), process.second) << process.first;
    }
    ::kill(box.Scm()->Pid(), SIGINT);
    ASSERT_EQ(box.Scm()->Wait(30000), 0) << box.Output();
    EXPECT_EQ(Lines(box.Output()),
              (std::vector<std::string>{"scm: run level 20 reached", "scm: the box has stopped"}));
    EXPECT_EQ(Lines(box.Errors()), std::vector<std::string>{});
}

// Whether the board's firewall state holds `port` open ("tcp <port>"), or with an empty
// port any port at all.
bool InFirewall(const peertest::HanBox& box, const std::string& port) {
    return ("\n" + box.Text("board/firewall")).find("\ntcp " + port) != std::string::npos;
}

// A clean stop closes what the box opened: the manager stops the processes the last
// started first, so homeward's firewall close is answered by the network service before
// that one is stopped. Twenty stops, each leaving no port of the box open and no error.
TEST(Box, ACleanStopClosesTheHanPortAndSaysNothingWrong) {
    peertest::HanBox box;
    box.keepErrors = true;
    ASSERT_TRUE(box.Configure(BOX_CONF));
    const std::string port = box.servicePort + "\n";
    for (int stop = 1; stop <= 20 && !HasFailure(); ++stop) {
        ASSERT_TRUE(box.Start()) << "start " << stop << "\n" << box.Output() << box.Errors();
        // The port is asked of the network service once the server listens: it follows.
        ASSERT_TRUE(fwktest::WaitUntil([&] { return InFirewall(box, port); }, 15000))
            << "start " << stop << "\n"
            << box.Text("board/firewall");
        // Only what the stop adds counts: on a busy machine a start may say that a process
        // was slow to register before the run level came.
        const std::size_t output = box.Output().size();
        const std::size_t errors = box.Errors().size();
        ASSERT_EQ(box.Scm()->Stop(SIGTERM, 60000), 0) << "stop " << stop << "\n" << box.Output();
        EXPECT_EQ(Lines(box.Output().substr(output)),
                  std::vector<std::string>{"scm: the box has stopped"})
            << "stop " << stop;
        EXPECT_FALSE(InFirewall(box, "")) << "stop " << stop << "\n" << box.Text("board/firewall");
        EXPECT_EQ(Lines(box.Errors().substr(errors)), std::vector<std::string>{})
            << "stop " << stop;
    }
}

// A network service that does not answer holds nothing of homeward: while a firewall
// request waits, goes unanswered and is asked again, an administrator's requests are
// served as ever; once the service answers again, the port is open, and the stop that
// follows closes every port.
TEST(Box, ANetworkServiceThatDoesNotAnswerHoldsNoHanRequest) {
    peertest::HanBox box;
    box.keepErrors = true;
    ASSERT_TRUE(box.Up(BOX_CONF)) << box.Output();
    ASSERT_TRUE(fwktest::WaitUntil([&] { return InFirewall(box, box.Listen() + "\n"); }, 15000))
        << box.Text("board/firewall");
    peertest::HanPeer peer(box, "admin");
    ASSERT_TRUE(peer.Connected());
    const int linkward = fwktest::ChildPids(box.Scm()->Pid())["linkward"];
    ASSERT_GT(linkward, 0);
    ASSERT_EQ(::kill(linkward, SIGSTOP), 0);

    const std::string fenced = std::to_string(fwktest::FreePort());
    std::string body;
    ASSERT_EQ(peer.Exchange(peertest::HanPeer::Request(
                                "POST", "/pux/kmb/han/fenced",
                                peertest::HanPeer::Envelope(
                                    "<han-profile version=\"2\" id=\"fenced\"><enable>true"
                                    "</enable><ip-port>" +
                                    fenced + "</ip-port></han-profile>")),
                            body, 5000),
              201)
        << body;
    ASSERT_TRUE(fwktest::WaitForPort(static_cast<unsigned short>(std::stoi(fenced)), 15000));
    // Until the request's time is over and it is told failed (3 s), a request a quarter
    // second, each served within a bound well below that time.
    const auto failed = [&] {
        return box.Errors().find("open firewall port " + fenced + " failed") != std::string::npos;
    };
    const std::string get = peertest::HanPeer::Request("GET", "/pux/kmb/han/fenced");
    int served = 0;
    for (int turn = 0; turn < 60 && !failed(); ++turn) {
        ASSERT_EQ(peer.Exchange(get, body, 1500), 200) << "request " << turn << "\n" << body;
        ++served;
        fwktest::WaitUntil(failed, 250);
    }
    ASSERT_TRUE(failed()) << box.Errors();
    EXPECT_GE(served, 2);
    EXPECT_EQ(peer.Exchange(get, body, 1500), 200) << body;
    EXPECT_FALSE(InFirewall(box, fenced + "\n"));

    // Answering again, the network service gets the request asked again.
    ASSERT_EQ(::kill(linkward, SIGCONT), 0);
    EXPECT_TRUE(fwktest::WaitUntil([&] { return InFirewall(box, fenced + "\n"); }, 15000))
        << box.Text("board/firewall");
    ASSERT_EQ(box.Scm()->Stop(SIGTERM, 60000), 0) << box.Output();
    EXPECT_FALSE(InFirewall(box, "")) << box.Text("board/firewall");
}

TEST(Box, SystemStatusCarriesEveryProcessAtOnce) {
    peertest::HanBox box;
    ASSERT_TRUE(box.Up(BOX_CONF)) << box.Output();
    peertest::HanPeer peer(box, "admin");
    ASSERT_TRUE(peer.Connected());
    std::string body;
    // A bound on the wait, not a measure of speed: a process that does not answer holds
    // the manager's inquiry for seconds.
    ASSERT_EQ(peer.Exchange(peertest::HanPeer::Request("GET", "/pux/kmb/system?method=status"),
                            body, 1000),
              200)
        << body;
    for (const std::string& process : BoxProcesses()) {
        EXPECT_NE(body.find("<" + process + "."), std::string::npos) << process << "\n" << body;
    }
    // A process adds what it knows: the log service, the records it has not stored.
    EXPECT_NE(body.find("<log.unstored>0</log.unstored>"), std::string::npos) << body;
}

// One run of svcctl against the box, its two outputs apart.
struct SvcCtlRun {
    int code;
    std::vector<std::string> out;
    std::string err;
};

SvcCtlRun RunSvcCtl(peertest::HanBox& box, std::vector<std::string> words) {
    const fwktest::TempDir scratch;
    words.insert(words.end(), {"-scm.sap", box.ScmSap()});
    fwktest::ChildProcess svcctl(fwktest::BinDir() + "/svcctl", words, scratch.File("stderr"));
    // Its own waits are bounded (10 s for an answer, 30 s beyond the delay for a
    // reboot); a loaded machine starts it slowly.
    const int code = svcctl.Wait(60000);
    fwk::cData errors;
    fwk::cFile::ReadAll(scratch.File("stderr"), errors);
    return {code, Lines(svcctl.Output()), errors.ToByteString()};
}

// The process of each line of values ("<process>.<key> <value>"), and of each "(no
// values)" line.
std::set<std::string> Named(const std::vector<std::string>& lines) {
    std::set<std::string> named;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        named.insert(lines[i].substr(0, lines[i].find_first_of(". ")));
    }
    return named;
}

// Any word but the five kinds asks for "full", which every process answers.
TEST(Box, SvcctlReadsAnyOtherWordAsFullSystemInformation) {
    peertest::HanBox box;
    ASSERT_TRUE(box.Up(BOX_CONF)) << box.Output();
    const std::vector<std::vector<std::string>> commands = {
        {"systeminfo"}, {"systeminfo", "everything"}, {"systeminfo", "Full"},
        {"systeminfo", "selftest-runtime", "process"}};
    for (const std::vector<std::string>& command : commands) {
        const SvcCtlRun ran = RunSvcCtl(box, command);
        const std::string shown = command.size() > 1 ? command[1] : "(none)";
        EXPECT_EQ(ran.code, 0) << shown << ": " << ran.err;
        ASSERT_GE(ran.out.size(), 2u) << shown;
        EXPECT_EQ(ran.out[0], "scm connected, sap=" + box.ScmSap());
        EXPECT_EQ(ran.out[1], "OK ") << shown;
        EXPECT_EQ(Named(ran.out), BoxProcesses()) << shown;
        EXPECT_EQ(ran.err, "") << shown;
    }
}

// A process killed outright is named, with when it is started again, by the system
// status over HTTPS (501) and by svcctl (FEHLER, exit code 1) while the manager waits
// to start it again; once it is back both say all is well.
TEST(Box, AProcessThatIsDownIsNamedInTheSystemStatus) {
    peertest::HanBox box;
    ASSERT_TRUE(box.Up(BOX_CONF)) << box.Output();
    peertest::HanPeer peer(box, "admin");
    ASSERT_TRUE(peer.Connected());
    const std::string status = peertest::HanPeer::Request("GET", "/pux/kmb/system?method=status");
    // Killed again each time it is back, within its first minute: the manager's pause
    // doubles until it leaves 8 s to look.
    int pid = fwktest::ChildPids(box.Scm()->Pid())["keyward"];
    // Waits for keyward started again in place of the one killed; `pid` is the new one.
    const auto startedAgain = [&](int waitMs) {
        const int killed = pid;
        return fwktest::WaitUntil(
            [&] {
                pid = fwktest::ChildPids(box.Scm()->Pid())["keyward"];
                return pid > 0 && pid != killed;
            },
            waitMs);
    };
    for (const int backOffMs : {1000, 2000, 4000, 8000}) {
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(box.Scm()->WaitForOutput("scm: keyward ended (killed by signal 9), starting it "
                                             "again in " + std::to_string(backOffMs) + " ms",
                                             1, 15000))
            << box.Output();
        if (backOffMs < 8000) {
            ASSERT_TRUE(startedAgain(15000));
        }
    }
    const std::string named = "not running: keyward (started again in ";
    std::string body;
    EXPECT_EQ(peer.Exchange(status, body, 5000), 501) << body;
    EXPECT_NE(body.find(named), std::string::npos) << body;

    const SvcCtlRun ran = RunSvcCtl(box, {"systeminfo"});
    EXPECT_EQ(ran.code, 1) << ran.err;
    ASSERT_GE(ran.out.size(), 2u);
    EXPECT_EQ(ran.out[1].rfind("FEHLER " + named, 0), 0u) << ran.out[1];
    std::set<std::string> others = BoxProcesses();
    others.erase("keyward");
    EXPECT_EQ(Named(ran.out), others);
    EXPECT_EQ(ran.err, "");

    // Back: nothing to name.
    ASSERT_TRUE(startedAgain(30000));
    EXPECT_TRUE(fwktest::WaitUntil([&] { return peer.Exchange(status, body, 5000) == 200; }, 30000))
        << body;
    EXPECT_NE(body.find("<keyward."), std::string::npos) << body;
    EXPECT_EQ(RunSvcCtl(box, {"systeminfo"}).code, 0);
}

// svcctl's reboot ends with the box down (the manager closes its connection) and the
// box comes back, serving its HAN peers again.
TEST(Box, SvcctlRebootEndsOnceTheBoxIsDown) {
    peertest::HanBox box;
    ASSERT_TRUE(box.Up(BOX_CONF)) << box.Output();
    const std::map<std::string, int> before = fwktest::ChildPids(box.Scm()->Pid());
    const SvcCtlRun ran = RunSvcCtl(box, {"reboot", "0"});
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.out, (std::vector<std::string>{"scm connected, sap=" + box.ScmSap(),
                                                 "scm connection closed"}));
    EXPECT_EQ(ran.err, "");
    // Down when the tool ended: none of the box's processes is left.
    for (const auto& [name, pid] : before) {
        EXPECT_NE(fwktest::ChildPids(box.Scm()->Pid())[name], pid) << name;
    }
    ASSERT_TRUE(box.Scm()->WaitForOutput("scm: run level 20 reached", 2, 60000)) << box.Output();
    box.Listen();
    peertest::HanPeer peer(box, "admin");
    ASSERT_TRUE(peer.Connected());
    std::string body;
    EXPECT_EQ(peer.Exchange(peertest::HanPeer::Request("GET", "/pux/kmb/system?method=status"),
                            body, 5000),
              200)
        << body;
}

} // namespace
