// The access service stand-in as the box starts it: the service control manager runs
// the box configuration's keyward line, walks it through the run levels, and an
// access client is served.
#include "accessio/UserInfoRequest.h"
#include "accessio/UserInfoResponse.h"
#include "accessio/userClient.h"
#include "mocks/MockUserClientProtocol.h"

#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "peertest/BoxConf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

namespace {

class cOwner : public fwk::cService, public testing::NiceMock<userClient::MockUserClientProtocol> {
public:
    cOwner() { client.SetProtocol(this); }
    userClient::cUserClient client{this};
};

TEST(KeywardUnderScm, StartsFromTheBoxConfigurationAndServesAClient) {
    fwktest::TempDir root;
    const std::string scmSap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    const unsigned short port = fwktest::FreePort();

    // The box's own line for the service, with the test's port added.
    peertest::BoxConf conf;
    std::string error;
    ASSERT_TRUE(peertest::SelectFromBoxConf(
        BOX_CONF,
        {{"bin", fwktest::BinDir()},
         {"scm.sap", scmSap},
         {"sysk.root", root.Path()},
         {"board.dir", root.Path()}},
        {{"keyward", "-keyward.sap 127.0.0.1:" + std::to_string(port)}}, conf, error))
        << error;
    std::ofstream(root.File("box.conf")) << conf.text;

    fwktest::ChildProcess scm(fwktest::BinDir() + "/scm",
                              {"-config", root.File("box.conf"), "-scm.sap", scmSap});
    ASSERT_TRUE(scm.WaitForOutput("scm: run level " + std::to_string(conf.runLevels) + " reached",
                                  1, 15000))
        << scm.Output();

    fwk::fwkProperties().SetStringForKey("keyward.sap", "127.0.0.1:" + std::to_string(port));
    {
        cOwner owner;
        bool connected = false;
        EXPECT_CALL(owner, OnConnect(&owner.client)).WillOnce([&] { connected = true; });
        owner.client.Start();
        ASSERT_TRUE(fwktest::RunUntil(
            {&owner}, [&] { return connected; }, 10000));
        auto* request = new accessIO::ccUserInfoRequest();
        request->setUserName("nobody");
        accessIO::ccUserInfoResponse response;
        EXPECT_TRUE(owner.client.SendUserInfoRequestSync(request, response));
        EXPECT_FALSE(response.getUserExists());
    }
    fwk::fwkProperties().RemoveKey("keyward.sap");
    EXPECT_EQ(scm.Stop(SIGTERM, 10000), 0);
    EXPECT_FALSE(fwktest::WaitForPort(port, 100));
    // The store lies in the configuration folder below the box's root.
    EXPECT_TRUE(fwk::cFile::Exists(root.Path() + "/config/access.sqldb"));
}

} // namespace
