// The HAN manager as the box runs it: the service control manager starts the crypto,
// log and network stand-ins, the processor host and homeward from the box
// configuration; the processor's host hands homeward the factory HAN profile, and curl
// talks to the profile's TLS server with the box's one suite and a client
// certificate.
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/s_socket_addr.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "peertest/BoxConf.h"
#include "peertest/CryptPeer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

namespace {

const char* const kDevice = "LCB0000000001";
const char* const kSuite[] = {"--tlsv1.2", "--tls-max", "1.2", "--ciphers",
                              "ECDHE-ECDSA-AES256-SHA384", "--curves", "prime256v1"};

std::string Sap(unsigned short port) {
    return "127.0.0.1:" + std::to_string(port);
}

// A tool from the system's packages, run to its end; its exit code and output.
int Tool(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    fwktest::ChildProcess child("/usr/bin/" + arguments[0],
                                std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    const int code = child.Wait(30000);
    if (output != nullptr) {
        *output = child.Output();
    }
    return code;
}

class Homeward : public testing::Test {
protected:
    static void SetUpTestSuite() { s_box = std::make_unique<Box>(); }
    static void TearDownTestSuite() { s_box.reset(); }

    // The box, started once for every case here (each start makes keys and a CA).
    struct Box {
        Box() {
            ::mkdir(root.File("board").c_str(), 0755);
            ::mkdir(root.File("config").c_str(), 0755);
            // Administrators may do anything below the resource root; nobody else anything.
            std::ofstream(root.File("config/flowhost-rights")) << "ADMIN * /pux/kmb\n";
            // The factory HAN profile "service" listens on a free port, not the box's own.
            servicePort = std::to_string(fwktest::FreePort());
            std::ofstream(root.File("defaults.xml"))
                << "<defaults><han-profile version=\"2\" id=\"service\"><enable>true</enable>"
                   "<ip-port>"
                << servicePort << "</ip-port></han-profile></defaults>";
            // A crontab program that records the switch-table rows it is given.
            std::ofstream(root.File("crontab"))
                << "#!/bin/sh\ncat \"$1\" >> '" << root.File("installed") << "'\n";
            ::chmod(root.File("crontab").c_str(), 0755);
            scmSap = Sap(fwktest::FreePort());
            std::map<std::string, std::string> saps;
            for (const char* name : {"crypt", "log", "linkward", "keyward", "switchyard",
                                     "kmbprocessor", "homeward"}) {
                saps[name] = Sap(fwktest::FreePort());
            }
            std::map<std::string, std::string> added;
            for (const auto& entry : saps) {
                // Clients that find their peer not yet listening try again soon.
                added[entry.first] =
                    " -" + entry.first + ".sap " + entry.second + " -bus.reconnect-ms 50";
            }
            const std::string crypt = " -crypt.sap " + saps["crypt"];
            added["crypt"] += " -crypt.hash-iterations " + std::string(peertest::kTestHashIterations) +
                    " -log.sap " + saps["log"];
            added["log"] += crypt;
            added["keyward"] += crypt + " -keyward.hash-iterations 1000 -log.sap " + saps["log"];
            added["kmbprocessor"] += crypt + " -keyward.sap " + saps["keyward"] +
                                     " -switchyard.sap " + saps["switchyard"] + " -hanclient.sap " +
                                     saps["homeward"] + " -log.sap " + saps["log"] +
                                     " -linkward.sap " + saps["linkward"] +
                                     " -flowhost.defaults-file " + root.File("defaults.xml");
            // The relay manager's switch tables stay in the test's folder.
            added["switchyard"] += " -log.sap " + saps["log"] + " -switchtable.cronfile " +
                                   root.File("switchtable.cron") + " -switchtable.crondlog " +
                                   root.File("crond.log") + " -switchtable.crontab " +
                                   root.File("crontab");
            added["homeward"] += crypt + " -log.sap " + saps["log"] + " -linkward.sap " +
                                 saps["linkward"] + " -kmbprocessor.sap " + saps["kmbprocessor"];
            peertest::BoxConf conf;
            std::string error;
            ok = peertest::SelectFromBoxConf(BOX_CONF,
                                             {{"bin", fwktest::BinDir()},
                                              {"scm.sap", scmSap},
                                              {"sysk.root", root.Path()},
                                              {"board.dir", root.File("board")}},
                                             added, conf, error);
            std::ofstream(root.File("box.conf")) << conf.text;
            runLevels = conf.runLevels;
            ok = ok && Start();
            homewardSap = saps["homeward"];
            ok = ok && MakeClients();
        }
        ~Box() { Stop(); }
        // The service control manager on the box's folders, up to the highest run level.
        bool Start() {
            scm = std::make_unique<fwktest::ChildProcess>(
                fwktest::BinDir() + "/scm",
                std::vector<std::string>{"-config", root.File("box.conf"), "-scm.sap", scmSap,
                                         "-trace.levels", "1"});
            // Nine sanitized processes making their keys and database: generous on a
            // loaded machine, still well inside the test's own time limit.
            return scm->WaitForOutput("scm: run level " + std::to_string(runLevels) + " reached",
                                      1, 60000);
        }
        void Stop() {
            if (scm) {
                scm->Stop(SIGTERM, 15000);
                scm.reset();
            }
        }
        std::string F(const std::string& name) const { return root.File(name); }
        // Client certificates of the box's CA (made by the crypto service on its first
        // start) for an administrator and a user without rights, and one of another CA.
        bool MakeClients() {
            const std::string ca = F("keys/crypt-ca.cert.pem");
            const std::string caKey = F("keys/crypt-ca.key.pem");
            bool made = Tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                              "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", F("other.key"),
                              "-out", F("other.pem"), "-subj", "/CN=other", "-days", "2"}) == 0;
            for (const auto& [name, issuer, issuerKey] :
                 {std::tuple<std::string, std::string, std::string>{"admin", ca, caKey},
                  {"viewer", ca, caKey},
                  {"stranger", F("other.pem"), F("other.key")}}) {
                made = made &&
                       Tool({"openssl", "req", "-newkey", "ec", "-pkeyopt",
                             "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", F(name + ".key"),
                             "-out", F(name + ".csr"), "-subj", "/CN=" + name}) == 0 &&
                       Tool({"openssl", "x509", "-req", "-in", F(name + ".csr"), "-CA", issuer,
                             "-CAkey", issuerKey, "-set_serial", "9", "-days", "2", "-out",
                             F(name + ".pem")}) == 0;
            }
            return made && AddUser("admin", "ADMIN") && AddUser("viewer", "CLS");
        }
        bool AddUser(const std::string& name, const std::string& role) {
            return peertest::AddUser(root.Path(), name, role, "unused-" + name, F(name + ".pem"));
        }

        fwktest::TempDir root;
        std::unique_ptr<fwktest::ChildProcess> scm;
        std::string scmSap;
        std::string homewardSap;
        std::string servicePort;
        int runLevels = 0;
        bool ok = false;
    };

    void SetUp() override { ASSERT_TRUE(s_box->ok) << (s_box->scm ? s_box->scm->Output() : ""); }

    // The port of the factory HAN profile "service", which the processor's host hands to
    // homeward when it connects, once it accepts connections.
    std::string Listen() {
        EXPECT_TRUE(fwktest::WaitForPort(
            static_cast<unsigned short>(std::stoi(s_box->servicePort)), 15000));
        return s_box->servicePort;
    }

    // curl against the profile's server; the HTTP status, or -1 when curl failed.
    int Curl(const std::string& port, const std::string& client, const std::string& path,
             const std::vector<std::string>& options, std::string& body,
             bool withDevice = true) {
        std::vector<std::string> arguments = {"curl", "-sS", "--max-time", "20", "--cacert",
                                              s_box->F("keys/crypt-ca.cert.pem"), "--resolve",
                                              std::string(kDevice) + ":" + port + ":127.0.0.1",
                                              "-o", s_box->F("body"), "-w", "%{http_code}"};
        if (!client.empty()) {
            arguments.insert(arguments.end(), {"--cert", s_box->F(client + ".pem"), "--key",
                                               s_box->F(client + ".key")});
        }
        if (withDevice) {
            arguments.insert(arguments.end(), {"-H", std::string("Device-ID: ") + kDevice});
        }
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(path.compare(0, 4, "http") == 0
                                ? path
                                : "https://" + std::string(kDevice) + ":" + port + path);
        std::string output;
        const int code = Tool(arguments, &output);
        fwk::cData bytes;
        body = fwk::cFile::ReadAll(s_box->F("body"), bytes) ? bytes.ToByteString() : "";
        ::unlink(s_box->F("body").c_str());
        return code == 0 ? std::stoi(output) : -1;
    }
    static std::vector<std::string> Suite(std::vector<std::string> more = {}) {
        std::vector<std::string> options(std::begin(kSuite), std::end(kSuite));
        options.insert(options.end(), more.begin(), more.end());
        return options;
    }
    // An element POSTed in the request envelope.
    static std::vector<std::string> Post(const std::string& element) {
        return Suite({"-X", "POST", "-H", "Content-Type: application/xml", "--data",
                      "<envelope-pux-in xmlns=\"urn:schema-smgw:kmb-2-0\">" + element +
                          "</envelope-pux-in>"});
    }
    // A POST the processor may still answer "not reachable" while its host's client of the
    // access service comes up: tried again a few times.
    int PostReached(const std::string& path, const std::string& element, std::string& body) {
        int status = -1;
        for (int attempt = 0; attempt < 20; ++attempt) {
            status = Curl(Listen(), "admin", path, Post(element), body);
            if (body.find("not reachable") == std::string::npos) {
                break;
            }
            ::usleep(250000);
        }
        return status;
    }
    static std::string Text(const std::string& name) {
        fwk::cData bytes;
        return fwk::cFile::ReadAll(s_box->F(name), bytes) ? bytes.ToByteString() : "";
    }

    static std::unique_ptr<Box> s_box;
};

std::unique_ptr<Homeward::Box> Homeward::s_box;

TEST_F(Homeward, AnAdministratorsRequestReachesTheProcessorAndComesBackAsXml) {
    const std::string port = Listen();
    std::string body;
    // The resource tree has no such node: the processor's answer is the error document.
    EXPECT_EQ(Curl(port, "admin", "/pux/kmb/nothing", Suite(), body), 501);
    EXPECT_NE(body.find("<envelope-pux-out xmlns=\"urn:schema-smgw:kmb-2-0\"><error><description>"
                        "object not found</description>"),
              std::string::npos)
        << body;
    EXPECT_TRUE(fwktest::WaitUntil(
        [&] {
            fwk::cData bytes;
            return fwk::cFile::ReadAll(s_box->F("board/led3"), bytes) &&
                   bytes.ToByteString() == "0\n";
        },
        5000))
        << "LED 3 is off again once the peer has gone";
}

TEST_F(Homeward, RelaysAreReadAndSwitchedOverHttps) {
    const std::string port = Listen();
    std::string body;
    EXPECT_EQ(Curl(port, "admin", "/pux/kmb/cls/relays?method=relay-status-all", Suite(), body),
              200);
    EXPECT_NE(body.find("relay-status-all"), std::string::npos) << body;
    EXPECT_EQ(Curl(port, "admin", "/pux/kmb/cls/relays?method=relay-switch-all",
                   Suite({"-X", "POST", "-H", "Content-Type: application/xml", "--data",
                          "<envelope-pux-in xmlns=\"urn:schema-smgw:kmb-2-0\"><relay-switch-all>"
                          "<relay_s1 state=\"on\" priority=\"1\" duration=\"inf\" "
                          "activationDelay=\"0s\"/></relay-switch-all></envelope-pux-in>"}),
                   body),
              201)
        << body;
    EXPECT_TRUE(fwktest::WaitUntil(
        [&] {
            fwk::cData bytes;
            return fwk::cFile::ReadAll(s_box->F("board/relay_s1"), bytes) &&
                   bytes.ToByteString() == "1\n";
        },
        5000))
        << "the simulated relay is switched";
}

struct Answered {
    const char* name;
    const char* client;
    const char* path;
    bool withDevice;
    int status;
    const char* text;
};

class HomewardAnswers : public Homeward, public testing::WithParamInterface<Answered> {};

TEST_P(HomewardAnswers, WithItsStatusAndReason) {
    const Answered& c = GetParam();
    std::string body;
    EXPECT_EQ(Curl(Listen(), c.client, c.path, Suite(), body, c.withDevice), c.status);
    EXPECT_NE(body.find(c.text), std::string::npos) << body;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HomewardAnswers,
    testing::Values(
        Answered{"NoDeviceId", "admin", "/pux/kmb/cls", false, 500,
                 "Missing/Invalid HTTP-Header 'Device-ID'"},
        Answered{"OutsideTheResourceRoot", "admin", "/other", true, 501,
                 "request not supported: '/other'"},
        Answered{"UserWithoutRights", "viewer", "/pux/kmb/cls", true, 501, "access denied"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    const char* client;
    std::vector<std::string> options;
    bool plain;
};

class HomewardRefuses : public Homeward, public testing::WithParamInterface<Refused> {};

TEST_P(HomewardRefuses, TheConnectionAndServesNothing) {
    const Refused& c = GetParam();
    const std::string port = Listen();
    std::string body;
    const std::string path = c.plain ? "http://127.0.0.1:" + port + "/pux/kmb/cls" : "/pux/kmb/cls";
    EXPECT_EQ(Curl(port, c.client, path, c.options, body), -1);
    EXPECT_EQ(body, "");
    // The box still serves the next peer.
    EXPECT_EQ(Curl(port, "admin", "/pux/kmb/nothing", Suite(), body), 501);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HomewardRefuses,
    testing::Values(Refused{"NoClientCertificate", "", {}, false},
                    Refused{"CertificateOfAnotherCa", "stranger", {}, false},
                    Refused{"OtherSuitesOnly", "admin",
                            {"--tlsv1.2", "--tls-max", "1.2", "--ciphers",
                             "ECDHE-ECDSA-AES128-GCM-SHA256"},
                            false},
                    Refused{"Tls13Only", "admin", {"--tlsv1.3"}, false},
                    Refused{"PlainHttp", "admin", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A user of the relays' folder, stored at the access service.
const char* const kOtto =
    "<usermanagement id=\"otto\"><user-profile><user-name>otto</user-name>"
    "<role-name>EMT</role-name><password>Otto-Geheim-1</password></user-profile></usermanagement>";

// A HAN profile on a further port, a user of the relays' folder and relay_s2 switched on:
// after the box is stopped and started again on the same folders, the new profile's
// server answers and still shows the profile, the user is there, and the relay is on.
TEST_F(Homeward, ARestartedBoxFindsItsProfilesAndRelayStatesAgain) {
    const std::string port = Listen();
    const std::string extra = std::to_string(fwktest::FreePort());
    std::string body;
    ASSERT_EQ(Curl(port, "admin", "/pux/kmb/han/extra",
                   Post("<han-profile version=\"2\" id=\"extra\"><enable>true</enable><ip-port>" +
                        extra + "</ip-port></han-profile>"),
                   body),
              201)
        << body;
    ASSERT_EQ(Curl(port, "admin", "/pux/kmb/cls/relays?method=relay-switch-all",
                   Post("<relay-switch-all><relay_s2 state=\"on\" priority=\"1\" duration=\"inf\" "
                        "activationDelay=\"0s\"/></relay-switch-all>"),
                   body),
              201)
        << body;
    ASSERT_EQ(PostReached("/pux/kmb/cls/puxuser/otto", kOtto, body), 201) << body;
    ASSERT_TRUE(fwktest::WaitUntil([&] { return Text("board/relay_s2") == "1\n"; }, 5000));
    ASSERT_TRUE(fwktest::WaitForPort(static_cast<unsigned short>(std::stoi(extra)), 15000));

    s_box->Stop();
    ASSERT_TRUE(s_box->Start()) << s_box->scm->Output();
    ASSERT_TRUE(fwktest::WaitForPort(static_cast<unsigned short>(std::stoi(extra)), 15000))
        << "the stored profile's server listens again";
    EXPECT_EQ(Curl(extra, "admin", "/pux/kmb/han/extra", Suite(), body), 200);
    EXPECT_NE(body.find("<ip-port>" + extra + "</ip-port>"), std::string::npos) << body;
    EXPECT_EQ(Curl(extra, "admin", "/pux/kmb/cls/puxuser/otto", Suite(), body), 200);
    EXPECT_NE(body.find("<user-name>otto</user-name>"), std::string::npos) << body;
    EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/cls/relays?method=relay-status-all", Suite(), body),
              200);
    EXPECT_NE(body.find("<relayName>relay_s2</relayName><actualState><relay-switchstate>"
                        "<relayCommand>on</relayCommand>"),
              std::string::npos)
        << body;
}

// A switch table posted by a HAN peer, with the login of a user of the relays' folder,
// ends as a row given to the crontab program.
TEST_F(Homeward, ASwitchTableReachesTheCrontab) {
    std::string body;
    ASSERT_EQ(PostReached("/pux/kmb/cls/puxuser/otto", kOtto, body), 201)
        << body;
    EXPECT_EQ(
        Curl(Listen(), "admin", "/pux/kmb/cls/relays/swt/7?user=otto&password=Otto-Geheim-1",
             Post("<switchtable id=\"7\" validFrom=\"01.01.2024\"><switch-handler "
                  "type=\"relay_s2\" priority=\"1\"><Action type=\"on\" duration=\"30m\" "
                  "activationDelay=\"0s\"><Minutes>0</Minutes><Hours>6</Hours><Days>*</Days>"
                  "<Months>*</Months><Weekday>1-5</Weekday></Action></switch-handler>"
                  "</switchtable>"),
             body),
        201)
        << body;
    // The scheduler waits about 10 s for further changes before it runs crontab.
    const std::string row = "0 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_s2 "
                            "-priority 1 -state on -delay 0s -duration 30m -id 7";
    EXPECT_TRUE(fwktest::WaitUntil(
        [&] { return Text("installed").find(row) != std::string::npos; }, 25000))
        << Text("installed");
}

struct Profile {
    const char* name;
    const char* path;
    const char* posted;  // "%" stands for a free port
    const char* shown;   // part of what a GET then answers
    const char* hidden;  // never in that answer
};

class HomewardProfiles : public Homeward, public testing::WithParamInterface<Profile> {};

TEST_P(HomewardProfiles, ArePostedAndReadBack) {
    const Profile& c = GetParam();
    const std::string port = std::to_string(fwktest::FreePort());
    auto withPort = [&](std::string text) {
        const auto at = text.find('%');
        return at == std::string::npos ? text : text.replace(at, 1, port);
    };
    std::string body;
    EXPECT_EQ(PostReached(c.path, withPort(c.posted), body), 201) << body;
    EXPECT_EQ(Curl(Listen(), "admin", c.path, Suite(), body), 200);
    EXPECT_NE(body.find(withPort(c.shown)), std::string::npos) << body;
    EXPECT_EQ(body.find(c.hidden), std::string::npos) << body;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HomewardProfiles,
    testing::Values(
        Profile{"Han", "/pux/kmb/han/extra",
                "<han-profile version=\"2\" id=\"extra\"><description>second</description>"
                "<enable>true</enable><ip-port>%</ip-port></han-profile>",
                "<description>second</description><enable>true</enable><ip-port>%</ip-port>",
                "<error>"},
        Profile{"User", "/pux/kmb/cls/puxuser/otto", kOtto,
                "<role-name>EMT</role-name><password>*****</password>", "Otto-Geheim-1"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
