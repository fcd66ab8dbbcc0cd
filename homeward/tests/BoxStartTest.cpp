// The box as an operator configures it, started from the box configuration: its last
// run level stands for the HAN servers configured to listen, and for nothing more.
#include "fwktest/Loopback.h"
#include "peertest/HanBox.h"

#include <gtest/gtest.h>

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

} // namespace
