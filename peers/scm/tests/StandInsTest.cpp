// The stand-ins run from the box's configuration under the service control manager:
// each answers its client, a user added with the user command while the box runs is
// let in by the log and the event stand-in, and a stand-in killed outright is back
// and answering within seconds.
#include "ScmConfig.h"

#include "fwk/cBusKey.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "journalio/ILogClientProtocol.h"
#include "journalio/cLogClient.h"
#include "linkio/cLinkClient.h"
#include "noticeio/cEventClient.h"
#include "noticeio/ccEvent.h"
#include "peertest/CryptPeer.h"
#include "secureio/ccSecurityContext.h"
#include "upgradeio/cUpdateClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

// One process of the box with a client of each stand-in.
class cBox : public fwk::cService,
             public linkClient::ILinkClientProtocol,
             public eventClient::IEventClientProtocol,
             public updateClient::IUpdateClientProtocol,
             public logClient::ILogClientProtocol {
public:
    // Callbacks reach this object through the SetProtocol calls for three of the clients; the
    // event client is handed this object by its member initializer alone.
    cBox() {
        link.SetProtocol(this);
        update.SetProtocol(this);
        log.SetProtocol(this);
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
        // The id and the error are joined, so comparing the answer with the bare id also proves
        // that no error came with it. "(none)" keeps the text non-empty when no event is returned,
        // which ends the wait and lets the comparison fail with a readable value.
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
    void OnConnect(logClient::cLogClient*) override { ++connected; }
    void OnClose(logClient::cLogClient*) override {}
    void OnError(logClient::cLogClient*, const std::string&) override {}
    void OnQueryLogResponse(logClient::cLogClient*, const fwk::s_uuid&, const std::string&,
                            bool success, const std::string& error,
                            fwk::s_list_iserialize*) override {
        // A refused query leaves its error text here, so a failed comparison with "read" shows the
        // reason.
        logAnswer = success ? "read" : error;
    }

    linkClient::cLinkClient link{this};
    eventClient::cEventClient event{this};
    updateClient::cUpdateClient update{this};
    logClient::cLogClient log{this};
    // Counts connects over all four clients and is not lowered by a close. One client that
    // connects, loses its server and connects again therefore brings it to 2.
    int connected = 0;
    std::string eventAnswer;
    std::string updateAnswer;
    std::string logAnswer;
};

std::string Sap(unsigned short port) {
    return "127.0.0.1:" + std::to_string(port);
}

// Runs the box's configuration in a manager child process, rewritten to use free loopback ports
// and a temporary folder. SetUp writes box.conf and calls StartBox, which returns without waiting
// for the run levels, so each test first waits for the line from Reached(). The ports and the file
// stay the same for the fixture's life, so a test can stop the box and start it again as it was.
class StandIns : public testing::Test {
protected:
    // The box's own lines, each with the test's access points added.
    void SetUp() override {
        ASSERT_EQ(::mkdir(m_dir.File("board").c_str(), 0755), 0);
        const std::string scmSap = Sap(fwktest::FreePort());
        fwk::cData boxConf;
        ASSERT_TRUE(fwk::cFile::ReadAll(BOX_CONF, boxConf));
        scm::ScmConfig config;
        std::string error;
        // The pairs supply values for names used in the configuration text. bus.key-file is the
        // path this test process itself uses, so the box's processes and the clients living in the
        // test refer to the same key file.
        ASSERT_TRUE(config.Parse(boxConf.ToByteString(),
                                 {{"bin", fwktest::BinDir()},
                                  {"scm.sap", scmSap},
                                  {"sysk.root", m_dir.Path()},
                                  {"trace.levels", "1"},
                                  {"board.dir", m_dir.File("board")},
                                  {"bus.key-file", fwk::cBusKey::Path()}},
                                 error))
            << error;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the box is started.
        std::ofstream(m_dir.File("defaults.xml"))
            << "<defaults><han-profile version=\"2\" id=\"service\"><enable>true</enable><ip-port>"
            << m_hanPort << "</ip-port></han-profile></defaults>";
        const std::string crypt = " -crypt.sap " + m_saps.at("crypt");
        // Extra arguments by process name, for those that must find another process or need a test
        // setting. Each text begins with a space because it is appended directly after the access
        // point. A process without an entry here gets just its own access point.
        const std::map<std::string, std::string> added = {
            {"crypt", " -crypt.hash-iterations " + std::string(peertest::kTestHashIterations)},
            {"log", crypt},
            {"event", crypt},
            // The factory HAN profile listens on a free port: the box is up when it does.
            {"kmbprocessor", crypt + " -keyward.sap " + m_saps.at("keyward") +
                                 " -switchyard.sap " + m_saps.at("switchyard") +
                                 " -hanclient.sap " + m_saps.at("homeward") +
                                 " -flowhost.defaults-file " + m_dir.File("defaults.xml")},
            // The relay manager's switch tables stay in the test's folder.
            {"switchyard", " -log.sap " + m_saps.at("log") + " -switchtable.cronfile " +
                               m_dir.File("switchtable.cron") + " -switchtable.crondlog " +
                               m_dir.File("crond.log") + " -switchtable.crontab /bin/true"},
            {"homeward", crypt + " -log.sap " + m_saps.at("log") + " -linkward.sap " +
                             m_saps.at("linkward") + " -kmbprocessor.sap " +
                             m_saps.at("kmbprocessor")}};
        // The configuration is written out again from its parsed form: first the settings, then
        // one line for each process.
        std::ofstream file(m_dir.File("box.conf"));
        file << config.SettingsText();
        for (const scm::ProcessSpec& process : config.processes) {
            // Names a process that was added to the configuration but not to m_saps; without this
            // check the at() below would throw instead.
            ASSERT_EQ(m_saps.count(process.name), 1u)
                << "a process without a test port: " << process.name;
            file << "process " << process.name << " " << process.program;
            for (const std::string& argument : process.arguments) {
                file << " " << argument;
            }
            // For the process "log" the finished line is "process log", its program and arguments,
            // then "-log.sap" with its own access point and "-crypt.sap" with that of crypt.
            file << " -" << process.name << ".sap " << m_saps.at(process.name)
                 << (added.count(process.name) != 0 ? added.at(process.name) : "") << "\n";
        }
        // Closing flushes the buffered text; the manager started below reads this file and could
        // otherwise find it cut short.
        file.close();
        // The parsed configuration ends with this method, so what the tests compare against later
        // is kept in the fixture.
        m_levels = config.runLevels;
        m_environment = config.environment;
        m_cpu = config.cpu;
        m_scmSap = scmSap;
        StartBox();
        // These are the properties of the test process, not of the box. They are set before a test
        // body builds its cBox, whose clients connect to these access points.
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.SetStringForKey("linkward.sap", m_saps.at("linkward"));
        properties.SetStringForKey("event.sap", m_saps.at("event"));
        properties.SetStringForKey("update.sap", m_saps.at("update"));
        properties.SetStringForKey("log.sap", m_saps.at("log"));
        properties.SetStringForKey("bus.reconnect-ms", "50");
    }
    // The properties outlive the fixture, so the next test would inherit this one's ports. A key
    // set in SetUp belongs in this list too.
    void TearDown() override {
        for (const char* key :
             {"linkward.sap", "event.sap", "update.sap", "log.sap", "bus.reconnect-ms"}) {
            fwk::fwkProperties().RemoveKey(key);
        }
    }
    // Assigning m_scm replaces the previous child, but the new one is launched before the old
    // object is destroyed. Because both use the same ports, a running box has to be stopped before
    // this is called again. Output read afterwards is that of the new manager.
    void StartBox() {
        m_scm = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/scm",
            std::vector<std::string>{"-config", m_dir.File("box.conf"), "-scm.sap", m_scmSap,
                                     "-bus.reconnect-ms", "50", "-trace.levels", "1"});
    }
    // Nine sanitized processes making their keys and database, and a HAN server to
    // listen: generous on a loaded machine.
    bool WaitForOutput(const std::string& text, int count = 1) {
        // The count is the number of times the text must have appeared, which tells a second
        // arrival at a run level from the first.
        return m_scm->WaitForOutput(text, count, 60000);
    }
    // With three levels this gives "scm: run level 3 reached". The manager's failure line reads
    // "scm: run level 3 not reached", so searching for this text does not match it.
    std::string Reached() const {
        return "scm: run level " + std::to_string(m_levels) + " reached";
    }

    // Declared before m_scm and so destroyed after it: the folder outlasts the object of the
    // process that works in it.
    fwktest::TempDir m_dir;
    // The keys must cover the process names in the box's configuration. They also serve as the
    // list of services the tools test expects, so a new process needs an entry here and a new
    // child count in the first test.
    const std::map<std::string, std::string> m_saps = {{"crypt", Sap(fwktest::FreePort())},
                                                       {"log", Sap(fwktest::FreePort())},
                                                       {"linkward", Sap(fwktest::FreePort())},
                                                       {"event", Sap(fwktest::FreePort())},
                                                       {"update", Sap(fwktest::FreePort())},
                                                       {"keyward", Sap(fwktest::FreePort())},
                                                       {"kmbprocessor", Sap(fwktest::FreePort())},
                                                       {"switchyard", Sap(fwktest::FreePort())},
                                                       {"homeward", Sap(fwktest::FreePort())}};
    // Chosen once for each fixture and written to defaults.xml, so a test can occupy this very
    // port between two starts of the box.
    const unsigned short m_hanPort = fwktest::FreePort();
    std::string m_scmSap;
    int m_levels = 0;
    std::vector<std::pair<std::string, std::string>> m_environment;
    std::string m_cpu;
    std::unique_ptr<fwktest::ChildProcess> m_scm;
};

// A process's environment, one "name=value" each.
std::vector<std::string> Environment(int pid) {
    fwk::cData bytes;
    fwk::cFile::ReadAll("/proc/" + std::to_string(pid) + "/environ", bytes);
    std::vector<std::string> entries;
    std::istringstream in(bytes.ToByteString());
    // The kernel ends each entry with a zero byte, hence the delimiter: the bytes of "A=1" and
    // "B=2", each with its zero, yield two entries and no empty third one.
    for (std::string entry; std::getline(in, entry, '\0');) {
        entries.push_back(entry);
    }
    return entries;
}

TEST_F(StandIns, RunUnderTheServiceControlManagerAndAnswerTheirClients) {
    ASSERT_TRUE(WaitForOutput(Reached())) << m_scm->Output();
    // The box's configuration puts every process where it puts the manager: on the CPUs
    // the test gave it ("any"), on the one it started on ("here") or on the one it names.
    const std::string cpus = fwktest::AllowedCpus(m_scm->Pid());
    if (m_cpu == "any") {
        EXPECT_EQ(cpus, fwktest::AllowedCpus(0));
    } else if (m_cpu == "here") {
        EXPECT_EQ(cpus.find(','), std::string::npos) << cpus;
    } else {
        EXPECT_EQ(cpus, m_cpu);
    }
    const std::map<std::string, int> children = fwktest::ChildPids(m_scm->Pid());
    EXPECT_EQ(children.size(), 9u);
    for (const auto& [name, pid] : children) {
        EXPECT_EQ(fwktest::AllowedCpus(pid), cpus) << name;
        // ... and gives each the environment it names.
        for (const auto& [variable, value] : m_environment) {
            EXPECT_THAT(Environment(pid), testing::Contains(variable + "=" + value)) << name;
        }
    }
    // Added while the box runs: the crypto stand-in reads its store again.
    ASSERT_TRUE(peertest::AddUser(m_dir.Path(), "alice", "SERVICE", "secret"));
    cBox box;
    box.link.Start();
    box.event.Start();
    box.update.Start();
    box.log.Start();
    // Four clients were started, so 4 means that each has connected.
    ASSERT_TRUE(fwktest::RunUntil(
        {&box}, [&] { return box.connected == 4; }, 10000));

    std::string error;
    EXPECT_TRUE(box.link.OpenFirewallSync("eth0", 3508, "tcp", error)) << error;
    auto* context = new secureIO::ccSecurityContext;
    // The values must match those given to AddUser above, where the last two stand in the other
    // order.
    context->Init("alice", "secret", "SERVICE");
    box.event.SetSecurityContext(context);
    auto* event = new noticeIO::ccEvent;
    event->SetId("e1");
    box.event.SendEvent(event);
    box.update.QuerySystemRequest(fwk::s_uuid::Create(), nullptr);
    box.log.QueryLog(fwk::s_uuid::Create(), context, "system", nullptr);
    // The test gives up its own reference only after both the event client and the log query have
    // been handed the context.
    context->Release();
    // The three answers arrive through callbacks in no fixed order, so the wait ends when none of
    // the texts is empty. The firewall call above needs no such wait, as it returns its result
    // directly.
    ASSERT_TRUE(fwktest::RunUntil({&box}, [&] {
        return !box.eventAnswer.empty() && !box.updateAnswer.empty() && !box.logAnswer.empty();
    }));
    EXPECT_EQ(box.eventAnswer, "e1");
    // No update has been requested, so the service still reports the state it began with.
    EXPECT_EQ(box.updateAnswer, "state=idle");
    EXPECT_EQ(box.logAnswer, "read");

    EXPECT_EQ(m_scm->Stop(SIGTERM, 10000), 0) << m_scm->Output();
}

TEST_F(StandIns, AStandInKilledOutrightIsBackAndAnswering) {
    ASSERT_TRUE(WaitForOutput(Reached())) << m_scm->Output();
    cBox box;
    box.link.Start();
    ASSERT_TRUE(fwktest::RunUntil(
        {&box}, [&] { return box.connected == 1; }, 10000));
    const int linkward = fwktest::ChildPids(m_scm->Pid())["linkward"];
    // The map's index operator yields 0 for a missing name, and kill with pid 0 would signal the
    // test's own process group. This check has to stay ahead of the kill.
    ASSERT_GT(linkward, 0);
    ASSERT_EQ(::kill(linkward, SIGKILL), 0);
    ASSERT_TRUE(WaitForOutput("scm: linkward ended (killed by signal 9)")) << m_scm->Output();
    // The first such line dates from the start of the box; the second shows that the level was
    // reached again after the restart.
    ASSERT_TRUE(WaitForOutput(Reached(), 2)) << m_scm->Output();
    // Start is not called again: the client reconnects by itself, and its second OnConnect raises
    // the count from 1 to 2.
    ASSERT_TRUE(fwktest::RunUntil(
        {&box}, [&] { return box.connected == 2; }, 10000));
    std::string error;
    EXPECT_TRUE(box.link.OpenFirewallSync("eth0", 3508, "tcp", error)) << error;
    EXPECT_NE(fwktest::ChildPids(m_scm->Pid())["linkward"], linkward);
}

// The operator's tools against the box: svcctl lists every process and reads the
// services' system information, a line each with nothing raw of the control
// characters; linkctl reaches the network stand-in.
TEST_F(StandIns, TheOperatorsToolsReachTheBox) {
    ASSERT_TRUE(WaitForOutput(Reached())) << m_scm->Output();
    // Runs a tool to its end and returns what it printed, with tracing off so that the output is
    // the tool's own. It checks with EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    const auto run = [](const std::string& tool, std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"-trace.levels", "none", "-bus.reconnect-ms", "100"});
        fwktest::ChildProcess process(fwktest::BinDir() + "/" + tool, arguments);
        EXPECT_EQ(process.Wait(30000), 0) << tool;
        return process.Output();
    };
    const std::string listed = run("svcctl", {"list", "-scm.sap", m_scmSap});
    for (const auto& service : m_saps) {
        // The space in front and the newline behind pin down the whole name and port: "log" does
        // not match the tail of a longer name, nor port 4000 the start of 40001.
        EXPECT_NE(listed.find(" " + service.first + " " + service.second + "\n"),
                  std::string::npos)
            << listed;
    }
    const std::string info = run("svcctl", {"systeminfo", "-scm.sap", m_scmSap});
    // Every process answers, each with what it knows.
    EXPECT_NE(info.find("\nhomeward.crypt connected\n"), std::string::npos) << info;
    for (const auto& service : m_saps) {
        EXPECT_NE(info.find("\n" + service.first + "."), std::string::npos) << info;
    }
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters: 0xC3 would compare as -61 instead of 195.
    EXPECT_TRUE(std::none_of(info.begin(), info.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f;
    })) << info;

    // This command stays running once connected, so it is stopped by a signal here and not run
    // through the helper above, which waits for the tool to exit.
    fwktest::ChildProcess linkctl(
        fwktest::BinDir() + "/linkctl",
        {"-command", "iptopen", "-name", "wan", "-port", "3508", "-protokoll", "tcp",
         "-linkward.sap", m_saps.at("linkward"), "-board.dir", m_dir.File("board"),
         "-trace.levels", "none", "-bus.reconnect-ms", "100"});
    ASSERT_TRUE(linkctl.WaitForOutput("linkward connected\n", 1, 30000)) << linkctl.Output();
    EXPECT_EQ(linkctl.Stop(SIGINT, 10000), 0);
    EXPECT_EQ(linkctl.Output(), "Open firewall, logicalName: wan, port: 3508, protokoll: tcp\n"
                                "linkward connected\nexit\n");
}

// The HAN profile's port is taken by another program when the box starts again: no HAN
// peer can reach it, and the manager's last line says which port and why. Once the port
// is free the server listens and the box is up.
TEST_F(StandIns, ATakenHanPortIsNamedAndServedOnceFree) {
    ASSERT_TRUE(WaitForOutput(Reached())) << m_scm->Output();
    ASSERT_EQ(m_scm->Stop(SIGTERM, 15000), 0) << m_scm->Output();
    // Close-on-exec keeps the manager started below from inheriting this socket. An inherited copy
    // would hold the port even after the test closes its own.
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_hanPort);
    // A listener on the loopback address is enough to make the server's bind to the same port on
    // all addresses fail with "Address already in use".
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    StartBox();
    const std::string why = "Tls-Server 'service' on 'IP_ADDR_ANY:" + std::to_string(m_hanPort) +
                            "' [han-cls] start failed: bind: Address already in use";
    const std::string notReached = "scm: run level " + std::to_string(m_levels) +
                                   " not reached: homeward failed run level " +
                                   std::to_string(m_levels) + ": " + why + "\n";
    ASSERT_TRUE(WaitForOutput(notReached)) << m_scm->Output();
    const std::string whileTaken = m_scm->Output();
    // The search begins at the failure line, which the wait above has already found, so it covers
    // what the manager printed from there on.
    EXPECT_EQ(whileTaken.find(Reached(), whileTaken.find(notReached)), std::string::npos)
        << whileTaken;
    ::close(taken);
    // Tried again after a pause of at most half a minute.
    ASSERT_TRUE(fwktest::WaitUntil(
        [&] {
            // Both searches work on one copy, since the manager goes on printing between two
            // reads.
            const std::string output = m_scm->Output();
            return output.find(Reached(), output.find(notReached)) != std::string::npos;
        },
        60000))
        << m_scm->Output();
    // The manager's line alone is not taken as proof; the port itself must answer as well.
    EXPECT_TRUE(fwktest::WaitForPort(m_hanPort, 5000));
}

} // namespace
