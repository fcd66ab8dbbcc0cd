// The processor host stand-in as the box starts it: the service control manager runs
// the box configuration's line, walks it through the run levels, and a resource
// client is served.
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/s_list_iserialize.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "kmb/cKmbClient.h"
#include "peertest/BoxConf.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

namespace {

// The client needs a service to run in and a protocol object to report to, and this class is both.
// Its callbacks stay empty because the test polls IsConnected() and then uses the synchronous
// request, which hands its result back directly.
class cOwner : public fwk::cService, public kmb::IKmbClientProtocol {
public:
    cOwner() { client.SetProtocol(this); }
    void OnKmbClientConnected(kmb::cKmbClient*) override {}
    void OnKmbClientClosed(kmb::cKmbClient*) override {}
    void OnKmbClientError(kmb::cKmbClient*, const std::string&) override {}
    void OnCommunicationError(kmb::cKmbClient*, const fwk::s_uuid&, const std::string&) override {}
    void OnProcessResourceResponse(kmb::cKmbClient*, const fwk::s_uuid&, bool, bool,
                                   const std::string&, fwk::s_list_iserialize*) override {}
    void OnProcessRemoteRecource(kmb::cKmbClient*, const fwk::s_uuid&, const std::string&,
                                 const std::string&, const std::string&,
                                 fwk::s_list_iserialize*) override {}
    kmb::cKmbClient client{this};
};

TEST(FlowhostUnderScm, StartsFromTheBoxConfigurationAndServesAClient) {
    // Declared before the child process, so it is destroyed after it: the folder stays in place
    // for as long as the service control manager may use it.
    fwktest::TempDir root;
    const std::string scmSap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    const std::string sap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    // Its peers are absent: their ports are free ones nobody listens on.
    std::string peers;
    for (const char* key : {"crypt.sap", "switchyard.sap", "keyward.sap"}) {
        peers += std::string(" -") + key + " 127.0.0.1:" + std::to_string(fwktest::FreePort());
    }
    peertest::BoxConf conf;
    std::string error;
    // The first map gives values for names used in the box configuration, which keeps folders and
    // ports inside this test. The second gives the arguments for the kmbprocessor entry: its own
    // address followed by those of the absent peers.
    ASSERT_TRUE(peertest::SelectFromBoxConf(BOX_CONF,
                                            {{"bin", fwktest::BinDir()},
                                             {"scm.sap", scmSap},
                                             {"sysk.root", root.Path()},
                                             {"board.dir", root.Path()}},
                                            {{"kmbprocessor", " -kmbprocessor.sap " + sap + peers}},
                                            conf, error))
        << error;
    std::ofstream(root.File("box.conf")) << conf.text;

    fwktest::ChildProcess scm(fwktest::BinDir() + "/scm",
                              {"-config", root.File("box.conf"), "-scm.sap", scmSap});
    // The level to wait for comes from the selected configuration, so the test follows along when
    // the number of run levels changes there.
    ASSERT_TRUE(scm.WaitForOutput("scm: run level " + std::to_string(conf.runLevels) + " reached",
                                  1, 15000))
        << scm.Output();

    // The client runs in this process and not in the host's, so the address that the host was
    // given on its command line is set here as a property too.
    fwk::fwkProperties().SetStringForKey("kmbprocessor.sap", sap);
    {
        // The inner block ends the client and its owner before the property is removed and the
        // processes are stopped.
        cOwner owner;
        owner.client.Start();
        ASSERT_TRUE(fwktest::RunUntil(
            {&owner}, [&] { return owner.client.IsConnected(); }, 10000));
        fwk::s_list_iserialize* objects = nullptr;
        // Without a crypto service nothing is let in.
        EXPECT_FALSE(
            owner.client.ProcessResourceSync("GET", "", nullptr, nullptr, &objects, error));
        EXPECT_EQ("no security context", error);
    }
    fwk::fwkProperties().RemoveKey("kmbprocessor.sap");
    // The exit code must be 0, so an end by the signal itself would fail here. The files are
    // looked for only after the stop, while the temporary folder still exists.
    EXPECT_EQ(scm.Stop(SIGTERM, 10000), 0);
    // The database in the data folder, its key readable by the owner only.
    EXPECT_TRUE(fwk::cFile::Exists(root.Path() + "/data/kmb.sqldb"));
    EXPECT_TRUE(fwk::cFile::Exists(root.Path() + "/keys/flowhost.dbkey"));
}

} // namespace
