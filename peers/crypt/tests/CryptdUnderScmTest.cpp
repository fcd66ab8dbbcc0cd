// The crypto service stand-in as the box starts it: the service control manager runs
// the box configuration's crypt line, walks it through the run levels, and a crypto
// client is served.
#include "ClientHost.h"

#include "fwk/cPropertyList.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "peertest/BoxConf.h"

#include <gtest/gtest.h>


#include <fstream>
#include <memory>

namespace {

TEST(CryptdUnderScm, StartsFromTheBoxConfigurationAndServesAClient) {
    fwktest::TempDir root;
    const std::string scmSap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    const unsigned short port = fwktest::FreePort();

    // The box's own line for the service, with the test's port added.
    peertest::BoxConf conf;
    std::string error;
    ASSERT_TRUE(peertest::SelectFromBoxConf(BOX_CONF,
                                            {{"bin", fwktest::BinDir()},
                                             {"scm.sap", scmSap},
                                             {"sysk.root", root.Path()},
                                             {"board.dir", root.Path()}},
                                            {{"crypt", "-crypt.sap 127.0.0.1:" +
                                                           std::to_string(port)}},
                                            conf, error))
        << error;
    std::ofstream(root.File("box.conf")) << conf.text;

    fwktest::ChildProcess scm(fwktest::BinDir() + "/scm",
                              {"-config", root.File("box.conf"), "-scm.sap", scmSap});
    ASSERT_TRUE(
        scm.WaitForOutput("scm: run level " + std::to_string(conf.runLevels) + " reached", 1, 15000))
        << scm.Output();

    fwk::fwkProperties().SetStringForKey("crypt.sap", "127.0.0.1:" + std::to_string(port));
    {
        cryptClient::cClientHost host;
        ASSERT_TRUE(host.Connect());
        fwk::cData random;
        EXPECT_TRUE(host.client.GetRandomNumberSync(random, 16));
        EXPECT_EQ(random.Size(), 16u);
    }
    fwk::fwkProperties().RemoveKey("crypt.sap");
    EXPECT_EQ(scm.Stop(SIGTERM, 10000), 0);
    EXPECT_FALSE(fwktest::WaitForPort(port, 100));
}

} // namespace
