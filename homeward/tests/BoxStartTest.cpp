// The box as an operator configures it, started from the box configuration: its last
// run level stands for the HAN servers configured to listen, and for nothing more.
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "peertest/HanBox.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

namespace {

// Client profiles and disabled servers are a configuration as valid as any: the box is
// up without a word of a server that does not listen.
TEST(BoxStart, ABoxWhoseProfilesAreClientsOrDisabledIsUp) {
    peertest::HanBox box;
    box.SetHanProfiles(
        "<han-profile version=\"2\" id=\"service\"><enable>false</enable><ip-port>" +
        box.servicePort +
        "</ip-port></han-profile>"
        "<han-profile version=\"2\" id=\"wan\"><enable>true</enable><ip-port>0</ip-port>"
        "<ip-client-address>127.0.0.1:" +
        std::to_string(fwktest::FreePort()) + "</ip-client-address></han-profile>");
    ASSERT_TRUE(box.Up(BOX_CONF)) << box.Output();
    EXPECT_EQ(box.Output().find("not reached"), std::string::npos) << box.Output();
}

// The processor's host hands the HAN profiles over when its connection to homeward
// comes up, which may be well after homeward was asked its last level: here the host
// tries its connections seconds apart and homeward waits only a moment, and homeward is
// killed once the box is up, so that the manager starts it again before the host is
// back. Each time the box is up only once the host has handed every profile over and
// their servers listen; their ports are opened in the firewall right after.
TEST(BoxStart, TheHanServerListensTheMomentTheBoxIsUp) {
    peertest::HanBox box;
    ASSERT_TRUE(box.Configure(BOX_CONF, {{"kmbprocessor", " -bus.reconnect-ms 3000"},
                                         {"homeward", " -homeward.listen-wait-ms 200"}}));
    const std::string up = "scm: run level 20 reached";
    for (const char* when : {"at the start", "after homeward's restart"}) {
        if (box.Scm() == nullptr) {
            ASSERT_TRUE(box.Start()) << box.Output();
        } else {
            const int homeward = fwktest::ChildPids(box.Scm()->Pid())["homeward"];
            ASSERT_GT(homeward, 0);
            ::kill(homeward, SIGKILL);
            ASSERT_TRUE(box.Scm()->WaitForOutput(up, 2, 30000)) << box.Output();
        }
        const int peer = peertest::ConnectFrom(box.servicePort, "127.0.0.1");
        EXPECT_GE(peer, 0) << "run level 20 reached " << when << " before the HAN server listens\n"
                           << box.Output();
        if (peer >= 0) {
            ::close(peer);
        }
        // The port is asked of the network service once the server listens: it follows.
        EXPECT_TRUE(fwktest::WaitUntil(
            [&] {
                return box.Text("board/firewall").find("tcp " + box.servicePort + "\n") !=
                       std::string::npos;
            },
            5000))
            << when << ": " << box.Text("board/firewall");
    }
}

} // namespace
