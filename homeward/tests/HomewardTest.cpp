// The HAN manager as the box runs it: the service control manager starts the crypto,
// log and network stand-ins, the processor host and homeward from the box
// configuration; a HAN profile reaches homeward over its access point, and curl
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
#include "homeio/IHanClientProtocol.h"
#include "homeio/cHanClient.h"
#include "peertest/BoxConf.h"
#include "peertest/CryptPeer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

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

// A HAN profile pushed as the processor's host does.
class cProfilePusher : public fwk::cService, public homeIO::IHanClientProtocol {
public:
    void OnConnect(homeIO::cHanClient*) override {}
    void OnClose(homeIO::cHanClient*) override {}
    homeIO::cHanClient client{this};
};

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
            const std::string scmSap = Sap(fwktest::FreePort());
            std::map<std::string, std::string> saps;
            for (const char* name :
                 {"crypt", "log", "linkward", "switchyard", "kmbprocessor", "homeward"}) {
                saps[name] = Sap(fwktest::FreePort());
            }
            std::map<std::string, std::string> added;
            for (const auto& entry : saps) {
                // Clients that find their peer not yet listening try again soon.
                added[entry.first] =
                    " -" + entry.first + ".sap " + entry.second + " -bus.reconnect-ms 50";
            }
            const std::string crypt = " -crypt.sap " + saps["crypt"];
            added["crypt"] += " -crypt.hash-iterations " + std::string(peertest::kTestHashIterations);
            added["log"] += crypt;
            added["kmbprocessor"] += crypt + " -keyward.sap " + Sap(fwktest::FreePort()) +
                                     " -switchyard.sap " + saps["switchyard"];
            // The relay manager's switch tables stay in the test's folder.
            added["switchyard"] += " -log.sap " + saps["log"] + " -switchtable.cronfile " +
                                   root.File("switchtable.cron") + " -switchtable.crondlog " +
                                   root.File("crond.log") + " -switchtable.crontab /bin/true";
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
            scm = std::make_unique<fwktest::ChildProcess>(
                fwktest::BinDir() + "/scm",
                std::vector<std::string>{"-config", root.File("box.conf"), "-scm.sap", scmSap,
                                         "-trace.levels", "1"});
            ok = ok && scm->WaitForOutput("scm: run level " + std::to_string(conf.runLevels) +
                                              " reached",
                                          1, 30000);
            homewardSap = saps["homeward"];
            ok = ok && MakeClients();
        }
        ~Box() {
            if (scm) {
                scm->Stop(SIGTERM, 15000);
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
        std::string homewardSap;
        bool ok = false;
    };

    void SetUp() override { ASSERT_TRUE(s_box->ok) << (s_box->scm ? s_box->scm->Output() : ""); }

    // Pushes a server profile "service" on a free port to homeward.
    std::string Listen() {
        const unsigned short port = fwktest::FreePort();
        fwk::fwkProperties().SetStringForKey("hanclient.sap", s_box->homewardSap);
        cProfilePusher pusher;
        pusher.client.Start();
        EXPECT_TRUE(fwktest::RunUntil({&pusher}, [&] { return pusher.client.IsConnected(); }, 10000));
        std::string error;
        EXPECT_TRUE(pusher.client.SetSessionSync("service", "", "kmb", true, port,
                                                 fwk::s_socket_addr(), "", error))
            << error;
        fwk::fwkProperties().RemoveKey("hanclient.sap");
        return std::to_string(port);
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

} // namespace
