// The whole box from its configuration as scripts/run-box.sh starts it: a fresh start
// says nothing on standard error, Ctrl-C ends it with one line, and the system status
// over HTTPS carries what every process reports.
#include "ScmConfig.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwktest/Process.h"
#include "peertest/HanBox.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <map>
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

    // Ctrl-C: the terminal signals every process of the box at once.
    const std::map<std::string, int> processes = fwktest::ChildPids(box.Scm()->Pid());
    EXPECT_EQ(processes.size(), BoxProcesses().size());
    ::kill(box.Scm()->Pid(), SIGINT);
    for (const auto& process : processes) {
        ::kill(process.second, SIGINT);
    }
    ASSERT_EQ(box.Scm()->Wait(30000), 0) << box.Output();
    EXPECT_EQ(Lines(box.Output()),
              (std::vector<std::string>{"scm: run level 20 reached", "scm: the box has stopped"}));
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

} // namespace
