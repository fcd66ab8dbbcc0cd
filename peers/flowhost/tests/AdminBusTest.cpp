// The administration resources over the bus: a resource client asks the processor
// host stand-in, which reaches the crypto, access, log, HAN and service control
// stand-ins, each a process of its own.
#include "ClientHost.h"
#include "ResourcePeer.h"

#include "fwk/cPropertyList.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "kmb/cKmbClient.h"
#include "kmb/ccKmbHan.h"
#include "kmb/ccKmbLog.h"
#include "kmb/ccKmbPuxUser.h"
#include "kmb/kmb.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/sysk.h"
#include "treekit/xml.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

using flowhosttest::ResourcePeer;

// Tests the administration resources end to end: each request goes from a resource client in the
// test over the bus to the host process, and from there to the service that does the work. The
// fixture starts the services on free ports, creates a user and a signed context, then starts the
// host and connects the client. Ask sends one request and waits for the answer with its
// transaction id; AskUntil repeats it while the host is still connecting to a service. The tests
// compare the answers and, where an effect happens in another process, wait for that process's
// output.
std::string Sap(unsigned short port) {
    return "127.0.0.1:" + std::to_string(port);
}

// The test framework makes a new fixture object for each test, so every test has its own folder,
// ports, processes and stored profiles, and none sees what another has stored.
class AdminBus : public ::testing::Test {
protected:
    void SetUp() override {
        kmb::kmbInit();
        auto& properties = fwk::fwkProperties();
        properties.SetStringForKey("sysk.root", m_root.Path());
        // The rights line gives role, verb and path: SERVICE may use any verb below /pux. The
        // folder follows from sysk.root, so that property is set first, and the host loads its
        // rights while starting, so the line must be written before the host runs.
        std::ofstream(sysk::GetSystemDir(2) + "/flowhost-rights") << "SERVICE * /pux\n";
        const std::vector<std::string> common{"-sysk.root", m_root.Path(), "-scm.sap",
                                              m_scmSap,     "-crypt.sap",  Sap(m_cryptPort)};
        // Puts the arguments special to one process before the common ones. The parameter is taken
        // by value, so the common list stays unchanged for the next process.
        auto with = [&](std::vector<std::string> more) {
            more.insert(more.end(), common.begin(), common.end());
            return more;
        };
        // The crypto service comes first because the user and the signed context below are made
        // there. It already gets the log port, although the log service is started later.
        m_cryptd = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/cryptd",
            with({"-crypt.hash-iterations", "1000", "-log.sap", Sap(m_logPort)}));
        ASSERT_TRUE(fwktest::WaitForPort(m_cryptPort, 10000));
        // This is for the clients inside the test process; the child processes get the same
        // address on their command lines.
        properties.SetStringForKey("crypt.sap", Sap(m_cryptPort));
        cryptClient::cClientHost admin(cryptClient::kUserStoreClient);
        ASSERT_TRUE(admin.Connect());
        std::string error;
        ASSERT_TRUE(admin.client.SetUserSync("anna", "service", "Geheim-1", "Geheim-1",
                                             fwk::cData(), error))
            << error;
        // The host takes only contexts the crypto service signed, for the HAN manager.
        cryptClient::cClientHost han;
        // A second client, made without the user store's name, logs anna in with the password just
        // set and receives the signed context that the later requests carry.
        ASSERT_TRUE(han.Connect());
        secureIO::ccSecurityContext* context = nullptr;
        ASSERT_TRUE(han.client.CreateSignedSecurityContextSync("anna", "Geheim-1", "service", &context, error))
            << error;
        // The context is reference counted, so the shared pointer must give its reference back
        // with Release instead of deleting the object.
        m_context.reset(context, [](secureIO::ccSecurityContext* held) { held->Release(); });
        m_keyward = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/keyward",
            with({"-keyward.sap", Sap(m_keywardPort), "-keyward.db", m_root.File("access.sqldb"),
                  "-keyward.hash-iterations", "1000", "-log.sap", Sap(m_logPort)}));
        m_logd = std::make_unique<fwktest::ChildProcess>(fwktest::BinDir() + "/logd",
                                                         with({"-log.sap", Sap(m_logPort)}));
        const std::string board = m_root.Path() + "/board";
        std::filesystem::create_directories(board + "/net");
        // The board folder needs the net/eth0 entry before the network service starts. The same
        // folder is given to the host further down.
        std::ofstream(board + "/net/eth0") << "";
        m_linkward = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/linkward",
            with({"-linkward.sap", Sap(m_linkPort), "-board.dir", board}));
        // The HAN peer gets a list of its own, without the common arguments.
        m_han = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/libhomeio_test_peer",
            std::vector<std::string>{"-han.sap", Sap(m_hanPort), "-trace.levels", "none"});
        // All four services must be listening before the host starts. That does not yet mean the
        // host's clients are connected, which is why some tests ask through AskUntil.
        ASSERT_TRUE(fwktest::WaitForPort(m_keywardPort, 10000));
        ASSERT_TRUE(fwktest::WaitForPort(m_logPort, 10000));
        ASSERT_TRUE(fwktest::WaitForPort(m_hanPort, 10000));
        ASSERT_TRUE(fwktest::WaitForPort(m_linkPort, 10000));
        // The relay manager's address is a free port at which the fixture starts nothing, so no
        // test here may count on a relay answer. The service control's address, from the common
        // arguments, is likewise unserved until the last test.
        m_flowhost = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/flowhost",
            with({"-kmbprocessor.sap", Sap(m_hostPort), "-keyward.sap", Sap(m_keywardPort),
                  "-log.sap", Sap(m_logPort), "-hanclient.sap", Sap(m_hanPort), "-linkward.sap",
                  Sap(m_linkPort), "-board.dir", board, "-switchyard.sap", Sap(fwktest::FreePort()),
                  "-bus.reconnect-ms", "50"}));
        ASSERT_TRUE(fwktest::WaitForPort(m_hostPort, 10000));
        properties.SetStringForKey("kmbprocessor.sap", Sap(m_hostPort));
        m_peer = std::make_unique<ResourcePeer>();
        m_peer->client.Start();
        // The host takes the connection once its start (the database, the defaults) is
        // done, which it has the 10 s the service control gives a process to register for.
        ASSERT_TRUE(fwktest::RunUntil(
            {m_peer.get()}, [&] { return m_peer->client.IsConnected(); }, 10000));
        // The first request comes before the host's own client of the crypto service
        // has proved itself there, and waits for it in the host.
        const auto first = Ask("GET", "/pux/kmb/user");
        // Just this one reason is ruled out; whether the user resource has anything to return does
        // not matter here.
        ASSERT_EQ(first.reason.find("crypt service not reachable"), std::string::npos);
    }
    void TearDown() override {
        // The client goes before the addresses it was set up with are removed from the properties,
        // which outlive the fixture because they belong to the whole test process.
        m_peer.reset();
        fwk::fwkProperties().RemoveKey("kmbprocessor.sap");
        fwk::fwkProperties().RemoveKey("crypt.sap");
    }

    // One request as anna; `body` is a posted element, read as a HAN peer's job does.
    ResourcePeer::Answer Ask(const std::string& verb, const std::string& resource,
                             const std::map<std::string, std::string>& query = {},
                             const std::string& body = "") {
        fwk::s_list_iserialize* objects = nullptr;
        if (!body.empty()) {
            xmlDoc* doc = xml::xmlParseSafe(body);
            xmlNode* node = xmlDocGetRootElement(doc);
            // The root element's name selects the type to create: a body starting with
            // <log-profile> gives the object for a log profile, which then reads its fields from
            // the same node.
            fwk::ISerialize* object = kmb::KmbObjectFactory(xml::xmlNodeGetName(node));
            std::string error;
            EXPECT_TRUE(object != nullptr && object->Deserialize(node, error)) << error;
            // The node belongs to the document, so the document may be freed only after
            // Deserialize has read from it.
            xmlFreeDoc(doc);
            objects = new fwk::s_list_iserialize;
            objects->push_back(object);
        }
        fwk::s_map_string_string* params = nullptr;
        if (!query.empty()) {
            params = new fwk::s_map_string_string;
            *params = query;
        }
        // A new id for each request keeps a late answer to an earlier one from being taken for
        // this one.
        const fwk::s_uuid tid = fwk::s_uuid::Create();
        EXPECT_TRUE(m_peer->client.ProcessResource(tid, verb, resource, params, objects, m_context.get(), 0));
        EXPECT_TRUE(fwktest::RunUntil(
            {m_peer.get()}, [&] { return m_peer->answers.count(tid) != 0; }, 15000));
        // If the wait ran out, the failed expectation above does not end the test; the lookup then
        // adds and returns a default answer, so the caller still has something to compare.
        return m_peer->answers[tid];
    }
    // Asks until the host's client of a stand-in is connected (the first answers may
    // still say it is not).
    ResourcePeer::Answer AskUntil(const std::function<ResourcePeer::Answer()>& ask,
                                  const std::string& notReached) {
        ResourcePeer::Answer answer;
        // Each turn of this wait is a whole request with its own inner wait. It ends at the first
        // answer whose reason lacks the given text, be it a success or another failure. When the
        // 15 s are over the last answer is returned, and the caller's own expectation reports it.
        // As one Ask may itself take 15 s, the total can be longer.
        fwktest::RunUntil(
            {m_peer.get()},
            [&] {
                answer = ask();
                return answer.reason.find(notReached) == std::string::npos;
            },
            15000);
        return answer;
    }

    // Members are destroyed in reverse order: declared first, the folder outlasts the processes
    // that keep their files in it.
    fwktest::TempDir m_root;
    // The service control stand-in is started by the test that needs it.
    const std::string m_scmSap = Sap(fwktest::FreePort());
    unsigned short m_cryptPort = fwktest::FreePort();
    unsigned short m_keywardPort = fwktest::FreePort();
    unsigned short m_logPort = fwktest::FreePort();
    unsigned short m_hanPort = fwktest::FreePort();
    unsigned short m_hostPort = fwktest::FreePort();
    unsigned short m_linkPort = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_cryptd;
    std::unique_ptr<fwktest::ChildProcess> m_keyward;
    std::unique_ptr<fwktest::ChildProcess> m_logd;
    std::unique_ptr<fwktest::ChildProcess> m_han;
    std::unique_ptr<fwktest::ChildProcess> m_linkward;
    // Declared after the services, the host is destroyed before the ones it talks to.
    std::unique_ptr<fwktest::ChildProcess> m_flowhost;
    std::unique_ptr<ResourcePeer> m_peer;
    std::shared_ptr<secureIO::ccSecurityContext> m_context;
};

TEST_F(AdminBus, HanProfileReachesTheHanServiceAndTheGateGuardsPorts) {
    const std::string body =
        R"(<han-profile id="service"><enable>true</enable><ip-port>%</ip-port></han-profile>)";
    auto withPort = [&](const char* port) {
        std::string text = body;
        // Works on a copy, so the template keeps its % for the next port: withPort("443") gives
        // <ip-port>443</ip-port>.
        return text.replace(text.find('%'), 1, port);
    };
    EXPECT_EQ(Ask("POST", "/pux/kmb/han/service", {}, withPort("443")).reason,
              "port 443 not allowed");
    // Every port of the box's own processes, the moved ones as the host was given them.
    const std::string linkPort = std::to_string(m_linkPort);
    // 3501 is the port the host's main passes to Init. It is refused although this run has moved
    // the host to another port, and so is the port given with -linkward.sap.
    for (const std::string& port : {std::string("3500"), std::string("3501"), linkPort}) {
        EXPECT_EQ(Ask("POST", "/pux/kmb/han/service", {}, withPort(port.c_str())).reason,
                  "port " + port + " not allowed");
    }
    const auto stored = Ask("POST", "/pux/kmb/han/service", {}, withPort("5555"));
    EXPECT_TRUE(stored.success) << stored.reason;
    // The answer to the POST does not show that the profile has reached the HAN service, so the
    // test waits for that process to print it.
    EXPECT_TRUE(m_han->WaitForOutput("id=service, ", 1, 10000)) << m_han->Output();
    const auto read = Ask("GET", "/pux/kmb/han/service");
    // The answer's objects may be null, so this check must stop the test before front() is called.
    ASSERT_NE(read.objects, nullptr);
    auto* profile = dynamic_cast<kmb::ccKmbHanProfile*>(read.objects->front());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetPort(), 5555);
}

TEST_F(AdminBus, LogIsReadAndClearedAtTheLogService) {
    ASSERT_TRUE(Ask("POST", "/pux/kmb/log/system", {},
                    R"(<log-profile id="system"><count>50</count></log-profile>)")
                    .success);
    // The host's client of the log service may still be connecting, so clearing is repeated until
    // it is reached. The read that follows needs no repeat, as the connection has then been used.
    const auto cleared = AskUntil(
        [&] {
            return Ask("GET", "/pux/kmb/log/system", {{"method", "clear"}});
        },
        "not reachable");
    EXPECT_TRUE(cleared.success) << cleared.reason;
    const auto read = Ask("GET", "/pux/kmb/log/system", {{"method", "read"}});
    EXPECT_TRUE(read.success) << read.reason;
}

TEST_F(AdminBus, PuxUserIsCreatedAtTheAccessServiceAndLogsInForASwitchTable) {
    const std::string body =
        R"(<usermanagement id="otto"><user-profile><user-name>otto</user-name>)"
        R"(<role-name>EMT</role-name><password>Otto-Geheim-1</password></user-profile>)"
        R"(</usermanagement>)";
    // The host's client of the access service may still be on its way there: the
    // request waits for it in the host.
    const auto stored = Ask("POST", "/pux/kmb/cls/puxuser/otto", {}, body);
    EXPECT_TRUE(stored.success) << stored.reason;
    const auto read = Ask("GET", "/pux/kmb/cls/puxuser/otto");
    ASSERT_NE(read.objects, nullptr);
    auto* profile = dynamic_cast<kmb::ccKmbPuxUserProfile*>(read.objects->front());
    ASSERT_NE(profile, nullptr);
    // The profile is returned without its password, though one was posted with it.
    EXPECT_EQ(profile->GetUserReference().GetPassword(), "");

    // The new user logs in for a switch table.
    const std::string table =
        R"(<switchtable id="t1" validFrom="01.01.2024"><switch-handler type="relay_w1" )"
        R"(priority="1"><Action type="off" duration="inf" activationDelay="0s"><Minutes>0)"
        R"(</Minutes><Hours>6</Hours><Days>*</Days><Months>*</Months><Weekday>1-5</Weekday>)"
        R"(</Action></switch-handler></switchtable>)";
    // First a wrong password, differing in its last digit, to show that the login is really
    // checked; the refusal must have exactly this text.
    EXPECT_EQ(Ask("POST", "/pux/kmb/cls/relays/swt/t1",
                  {{"user", "otto"}, {"password", "Otto-Geheim-2"}}, table)
                  .reason,
              "user or password not accepted");
    const auto login = Ask("POST", "/pux/kmb/cls/relays/swt/t1",
                           {{"user", "otto"}, {"password", "Otto-Geheim-1"}}, table);
    // Only the login is judged: with no relay manager running, storing the table may still fail
    // for another reason, so success is not asked for.
    EXPECT_NE(login.reason, "user or password not accepted");
}

TEST_F(AdminBus, SecurityModuleAnswersThroughTheCryptoService) {
    // The text to wait out differs from the other tests because this error comes from the crypto
    // client's own failure to send, which GetChallenge in the host passes on as the answer.
    const auto challenge = AskUntil([&] { return Ask("GET", "/pux/kmb/sm", {{"method", "getchallenge"}}); },
                                    "send SmGetChallenge failed");
    EXPECT_TRUE(challenge.success) << challenge.reason;
    ASSERT_NE(challenge.objects, nullptr);
    EXPECT_EQ(challenge.objects->front()->TypeName(), "ccKmbSmChallenge");
    // No "config" parameter is sent, so the import must fail with this reason. It is asked once,
    // as the challenge has already shown the crypto service to be reachable.
    const auto config = Ask("POST", "/pux/kmb/sm", {{"method", "import-iconfig"}});
    EXPECT_EQ(config.reason, "empty configuration");
}

TEST_F(AdminBus, NetworkProfileIsCheckedAndAppliedByTheNetworkService) {
    const std::string body =
        R"(<network-profile id="han-cls"><mode>FIXEDIP</mode><ip4>192.168.7.2</ip4>)"
        R"(<netmask>255.255.255.0</netmask></network-profile>)";
    const auto stored = AskUntil([&] { return Ask("POST", "/pux/kmb/network/han-cls", {}, body); },
                                 "not reachable");
    EXPECT_TRUE(stored.success) << stored.reason;
    // The profile stored just before must stay: deleting this id is refused by name.
    EXPECT_EQ(Ask("DELETE", "/pux/kmb/network/han-cls").reason,
              "network profile 'han-cls' not removable");
}

TEST_F(AdminBus, SystemStatusAndRebootGoThroughTheServiceControl) {
    // Without the service control the node is answered at once, not by its time-out.
    EXPECT_EQ(Ask("GET", "/pux/kmb/system", {{"method", "status"}}).reason,
              "service control not reachable");
    EXPECT_EQ(Ask("GET", "/pux/kmb/system", {{"method", "reboot"}}).reason,
              "service control not reachable");

    // The configuration has one run level and one process, alpha. The ${...} marks are written as
    // they stand, for the service control to fill in when it reads the file, which must exist
    // before it starts.
    std::ofstream(m_root.File("scm.conf"))
        << "runlevels 1\nprocess alpha ${bin}/scm_test_service -name alpha -scm.sap ${scm.sap}\n";
    fwktest::ChildProcess scm(
        fwktest::BinDir() + "/scm",
        {"-config", m_root.File("scm.conf"), "-scm.sap", m_scmSap, "-bus.reconnect-ms", "50"});
    ASSERT_TRUE(scm.WaitForOutput("scm: run level 1 reached", 1, 15000)) << scm.Output();

    // The service control's answer carries the node's transaction back to it.
    const auto status = AskUntil(
        [&] {
            return Ask("GET", "/pux/kmb/system", {{"method", "status"}});
        },
        "not reachable");
    EXPECT_TRUE(status.success) << status.reason;
    ASSERT_NE(status.objects, nullptr);
    // The map has a single entry because the configuration names a single process.
    EXPECT_EQ(status.objects->front()->ToString(""),
              "type=ccKmbSystemStatus statusMap=alpha.active=true");

    const auto reboot = Ask("GET", "/pux/kmb/system", {{"method", "reboot"}});
    EXPECT_TRUE(reboot.success) << reboot.reason;
    // The answer shows that the request was accepted; that the processes are really taken down is
    // seen from the service control's output when alpha ends.
    EXPECT_TRUE(scm.WaitForOutput("alpha ended", 1, 15000)) << scm.Output();
}

} // namespace
