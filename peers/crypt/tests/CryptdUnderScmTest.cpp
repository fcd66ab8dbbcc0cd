// The crypto service stand-in as the box starts it: the service control manager runs
// the box configuration's crypt line, walks it through the run levels, and a crypto
// client is served.
#include "ClientHost.h"
#include "ScmConfig.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>


#include <fstream>
#include <memory>

namespace {

TEST(CryptdUnderScm, StartsFromTheBoxConfigurationAndServesAClient) {
    fwktest::TempDir root;
    const std::string scmSap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    const unsigned short port = fwktest::FreePort();

    // The box's own line for the service, with the test's port added.
    fwk::cData boxConf;
    ASSERT_TRUE(fwk::cFile::ReadAll(BOX_CONF, boxConf));
    scm::ScmConfig config;
    std::string error;
    ASSERT_TRUE(config.Parse(boxConf.ToByteString(),
                             {{"bin", fwktest::BinDir()},
                              {"scm.sap", scmSap},
                              {"sysk.root", root.Path()},
                              {"board.dir", root.Path()}},
                             error))
        << error;
    const scm::ProcessSpec* crypt = nullptr;
    for (const scm::ProcessSpec& process : config.processes) {
        crypt = process.name == "crypt" ? &process : crypt;
    }
    ASSERT_NE(crypt, nullptr);
    std::string line = "process crypt " + crypt->program;
    for (const std::string& argument : crypt->arguments) {
        line += " " + argument;
    }
    std::ofstream(root.File("box.conf")) << "runlevels " << config.runLevels << "\n"
                                         << line << " -crypt.sap 127.0.0.1:" << port << "\n";

    fwktest::ChildProcess scm(fwktest::BinDir() + "/scm",
                              {"-config", root.File("box.conf"), "-scm.sap", scmSap});
    ASSERT_TRUE(
        scm.WaitForOutput("scm: run level " + std::to_string(config.runLevels) + " reached", 1, 15000))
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
