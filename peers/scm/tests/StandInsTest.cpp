// The stand-ins of the network, event and update services run from the box's
// configuration under the service control manager, and each answers its client.
#include "ScmConfig.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "linkio/cLinkClient.h"
#include "noticeio/cEventClient.h"
#include "noticeio/ccEvent.h"
#include "peers/cUserFile.h"
#include "upgradeio/cUpdateClient.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <map>
#include <memory>

namespace {

// One process of the box with a client of each stand-in.
class cBox : public fwk::cService,
             public linkClient::ILinkClientProtocol,
             public eventClient::IEventClientProtocol,
             public updateClient::IUpdateClientProtocol {
public:
    cBox() {
        link.SetProtocol(this);
        update.SetProtocol(this);
    }
    void OnConnect(linkClient::cLinkClient*) override { ++connected; }
    void OnClose(linkClient::cLinkClient*) override {}
    void OnError(linkClient::cLinkClient*, const std::string&) override {}
    void OnInterfaceUp(linkClient::cLinkClient*, const std::string&, const fwk::s_socket_addr&,
                       const fwk::s_map_string_string&) override {}
    void OnInterfaceDown(linkClient::cLinkClient*, const std::string&) override {}
    void OnConnect(eventClient::cEventClient*) override { ++connected; }
    void OnClose(eventClient::cEventClient*) override {}
    void OnSendEventResponse(eventClient::cEventClient*, noticeIO::ccEvent* event,
                             const std::string& error) override {
        eventAnswer = (event != nullptr ? event->GetId() : "(none)") + error;
    }
    void OnConnect(updateClient::cUpdateClient*) override { ++connected; }
    void OnClose(updateClient::cUpdateClient*) override {}
    void OnQuerySystemResponse(updateClient::cUpdateClient*, const fwk::s_uuid&, bool,
                               const std::string&, fwk::s_map_string_string* result) override {
        updateAnswer = result != nullptr ? result->ToString("") : "(none)";
    }
    void OnUpdateSystemResponse(updateClient::cUpdateClient*, const fwk::s_uuid&, bool,
                                const std::string&) override {}

    linkClient::cLinkClient link{this};
    eventClient::cEventClient event{this};
    updateClient::cUpdateClient update{this};
    int connected = 0;
    std::string eventAnswer;
    std::string updateAnswer;
};

class StandIns : public testing::Test {
protected:
    // The box's own lines for the three stand-ins, each with the test's port added.
    void SetUp() override {
        ASSERT_EQ(::mkdir(m_dir.File("board").c_str(), 0755), 0);
        std::ofstream(m_dir.File("users"))
            << "alice SERVICE s1 " << peers::cUserFile::Digest("s1", "secret") << "\n";
        const std::string scmSap = Sap(fwktest::FreePort());
        fwk::cData boxConf;
        ASSERT_TRUE(fwk::cFile::ReadAll(BOX_CONF, boxConf));
        scm::ScmConfig config;
        std::string error;
        ASSERT_TRUE(config.Parse(boxConf.ToByteString(),
                                 {{"bin", fwktest::BinDir()},
                                  {"scm.sap", scmSap},
                                  {"sysk.root", m_dir.Path()},
                                  {"board.dir", m_dir.File("board")}},
                                 error))
            << error;
        const std::map<std::string, std::string> added = {
            {"linkward", " -linkward.sap " + Sap(m_link)},
            {"event", " -event.sap " + Sap(m_event) + " -eventd.users " + m_dir.File("users")},
            {"update", " -update.sap " + Sap(m_update)}};
        std::ofstream file(m_dir.File("box.conf"));
        file << "runlevels " << config.runLevels << "\n";
        for (const scm::ProcessSpec& process : config.processes) {
            if (added.count(process.name) != 0) {
                file << "process " << process.name << " " << process.program;
                for (const std::string& argument : process.arguments) {
                    file << " " << argument;
                }
                file << added.at(process.name) << "\n";
            }
        }
        file.close();
        m_levels = config.runLevels;
        m_scm = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/scm",
            std::vector<std::string>{"-config", m_dir.File("box.conf"), "-scm.sap", scmSap,
                                     "-bus.reconnect-ms", "50", "-trace.levels", "1"});
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.SetStringForKey("linkward.sap", Sap(m_link));
        properties.SetStringForKey("event.sap", Sap(m_event));
        properties.SetStringForKey("update.sap", Sap(m_update));
        properties.SetStringForKey("bus.reconnect-ms", "50");
    }
    void TearDown() override {
        for (const char* key : {"linkward.sap", "event.sap", "update.sap", "bus.reconnect-ms"}) {
            fwk::fwkProperties().RemoveKey(key);
        }
    }
    static std::string Sap(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }
    bool WaitForOutput(const std::string& text) { return m_scm->WaitForOutput(text, 1, 15000); }

    fwktest::TempDir m_dir;
    unsigned short m_link = fwktest::FreePort();
    unsigned short m_event = fwktest::FreePort();
    unsigned short m_update = fwktest::FreePort();
    int m_levels = 0;
    std::unique_ptr<fwktest::ChildProcess> m_scm;
};

TEST_F(StandIns, RunUnderTheServiceControlManagerAndAnswerTheirClients) {
    ASSERT_TRUE(WaitForOutput("scm: run level " + std::to_string(m_levels) + " reached"))
        << m_scm->Output();
    cBox box;
    box.link.Start();
    box.event.Start();
    box.update.Start();
    ASSERT_TRUE(fwktest::RunUntil(
        {&box}, [&] { return box.connected == 3; }, 10000));

    std::string error;
    EXPECT_TRUE(box.link.OpenFirewallSync("eth0", 3508, "tcp", error)) << error;
    auto* context = new secureIO::ccSecurityContext;
    context->Init("alice", "secret", "SERVICE");
    box.event.SetSecurityContext(context);
    context->Release();
    auto* event = new noticeIO::ccEvent;
    event->SetId("e1");
    box.event.SendEvent(event);
    box.update.QuerySystemRequest(fwk::s_uuid::Create(), nullptr);
    ASSERT_TRUE(fwktest::RunUntil(
        {&box}, [&] { return !box.eventAnswer.empty() && !box.updateAnswer.empty(); }));
    EXPECT_EQ(box.eventAnswer, "e1");
    EXPECT_EQ(box.updateAnswer, "state=idle");

    EXPECT_EQ(m_scm->Stop(SIGTERM, 10000), 0) << m_scm->Output();
}

} // namespace
