// The HAN manager as the box runs it: the service control manager starts the crypto,
// log and network stand-ins, the processor host and homeward from the box
// configuration; the processor's host hands homeward the factory HAN profile, and curl
// talks to the profile's TLS server with the box's one suite and a client
// certificate.
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSHA_256.h"
#include "fwk/cService.h"
#include "fwk/s_socket_addr.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "journalio/cLogClient.h"
#include "mocks/MockLogClientProtocol.h"
#include "peertest/AuditFile.h"
#include "peertest/HanBox.h"
#include "secureio/ccCertificateGenerateRes.h"

#include "ClientHost.h"
#include "HomewardBox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

namespace {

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

INSTANTIATE_TEST_SUITE_P(Cases, HomewardAnswers,
                         testing::Values(Answered{"NoDeviceId", "admin", "/pux/kmb/cls", false, 500,
                                                  "Missing/Invalid HTTP-Header 'Device-ID'"},
                                         Answered{"OutsideTheResourceRoot", "admin", "/other", true,
                                                  501, "request not supported: '/other'"},
                                         Answered{"UserWithoutRights", "viewer", "/pux/kmb/cls",
                                                  true, 501, "access denied"}),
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

INSTANTIATE_TEST_SUITE_P(Cases, HomewardRefuses,
                         testing::Values(Refused{"NoClientCertificate", "", {}, false},
                                         Refused{"CertificateOfAnotherCa", "stranger", {}, false},
                                         Refused{"OtherSuitesOnly",
                                                 "admin",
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
    ASSERT_TRUE(s_box->Start()) << s_box->Output();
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

// Of two HAN profiles, one is damaged in the database while the box is down: after the
// start the intact one listens and answers, and the damaged one can be stored anew.
TEST_F(Homeward, ADamagedHanProfileCostsOnlyItself) {
    const std::string other = std::to_string(fwktest::FreePort());
    std::string body;
    ASSERT_EQ(Curl(Listen(), "admin", "/pux/kmb/han/damaged",
                   Post("<han-profile version=\"2\" id=\"damaged\"><enable>true</enable><ip-port>" +
                        other + "</ip-port></han-profile>"),
                   body),
              201)
        << body;
    ASSERT_TRUE(fwktest::WaitForPort(static_cast<unsigned short>(std::stoi(other)), 15000));
    s_box->Stop();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(s_box->F("data/kmb.sqldb").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "UPDATE hanprofiles SET contentsignature = x'00' "
                           "WHERE objectid = 'damaged'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);

    ASSERT_TRUE(s_box->Start()) << s_box->Scm()->Output();
    EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/cls/relays?method=relay-status-all", Suite(), body),
              200)
        << "the factory profile still listens";
    EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/han/damaged", Suite(), body), 501) << body;
    EXPECT_FALSE(fwktest::WaitForPort(static_cast<unsigned short>(std::stoi(other)), 200));
    ASSERT_EQ(Curl(Listen(), "admin", "/pux/kmb/han/damaged",
                   Post("<han-profile version=\"2\" id=\"damaged\"><enable>true</enable><ip-port>" +
                        other + "</ip-port></han-profile>"),
                   body),
              201)
        << body;
    EXPECT_TRUE(fwktest::WaitForPort(static_cast<unsigned short>(std::stoi(other)), 15000));
    EXPECT_EQ(Curl(other, "admin", "/pux/kmb/han/damaged", Suite(), body), 200) << body;
}

// A HAN server listens on every address of the box: its port is open in the board's
// firewall while it listens, and closed once its profile is disabled, the other
// server's port staying open.
TEST_F(Homeward, TheFirewallHoldsTheHanPortsWhileTheirServersListen) {
    const auto open = [](const std::string& port) {
        return ("\n" + Text("board/firewall")).find("\ntcp " + port + "\n") != std::string::npos;
    };
    // The port is asked of the network service once the server listens: it follows.
    const std::string service = Listen();
    EXPECT_TRUE(fwktest::WaitUntil([&] { return open(service); }, 5000))
        << Text("board/firewall");
    const std::string fenced = std::to_string(fwktest::FreePort());
    const auto profile = [&](const char* enable) {
        return Post("<han-profile version=\"2\" id=\"fenced\"><enable>" + std::string(enable) +
                    "</enable><ip-port>" + fenced + "</ip-port></han-profile>");
    };
    std::string body;
    ASSERT_EQ(Curl(service, "admin", "/pux/kmb/han/fenced", profile("true"), body), 201) << body;
    ASSERT_TRUE(fwktest::WaitForPort(static_cast<unsigned short>(std::stoi(fenced)), 15000));
    EXPECT_TRUE(fwktest::WaitUntil([&] { return open(fenced); }, 5000)) << Text("board/firewall");

    ASSERT_EQ(Curl(service, "admin", "/pux/kmb/han/fenced", profile("false"), body), 201) << body;
    EXPECT_TRUE(fwktest::WaitUntil([&] { return !open(fenced); }, 5000)) << Text("board/firewall");
    const auto listens = [&] {
        const int peer = fwktest::RawConnect(static_cast<unsigned short>(std::stoi(fenced)));
        if (peer >= 0) {
            ::close(peer);
        }
        return peer >= 0;
    };
    EXPECT_TRUE(fwktest::WaitUntil([&] { return !listens(); }, 5000));
    EXPECT_TRUE(open(service)) << Text("board/firewall");
}

// A switch table of relay_s2, posted with the login of a user of the relays' folder.
const char* const kTable7 =
    "<switchtable id=\"7\" validFrom=\"01.01.2024\"><switch-handler type=\"relay_s2\" "
    "priority=\"1\"><Action type=\"on\" duration=\"30m\" activationDelay=\"0s\"><Minutes>0"
    "</Minutes><Hours>6</Hours><Days>*</Days><Months>*</Months><Weekday>1-5</Weekday></Action>"
    "</switch-handler></switchtable>";

// A switch table posted by a HAN peer, with the login of a user of the relays' folder,
// ends as a row given to the crontab program.
TEST_F(Homeward, ASwitchTableReachesTheCrontab) {
    std::string body;
    ASSERT_EQ(PostReached("/pux/kmb/cls/puxuser/otto", kOtto, body), 201) << body;
    EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/cls/relays/swt/7?user=otto&password=Otto-Geheim-1",
                   Post(kTable7), body),
              201)
        << body;
    // The scheduler waits about 10 s for further changes before it runs crontab.
    // The row runs the box's own switchctl, which reaches the box's relay manager.
    const std::string row = "0 6 * * 1-5 " + fwktest::BinDir() +
                            "/switchctl -command switch -name relay_s2 -priority 1 -state on "
                            "-delay 0s -duration 30m -id 7 -switchyard.sap ";
    EXPECT_TRUE(
        fwktest::WaitUntil([&] { return Text("installed").find(row) != std::string::npos; }, 25000))
        << Text("installed");
}

struct Profile {
    const char* name;
    const char* path;
    const char* posted; // "%" stands for a free port
    const char* shown;  // part of what a GET then answers
    const char* hidden; // never in that answer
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

// What a process of the box may ask of the crypto, access and log services: a client
// of a kind that does not need an operation is refused at once and audited, and a log
// past the store's bound is refused, while HAN peers are served as before.
class HomewardRights : public Homeward {
protected:
    void TearDown() override {
        fwk::fwkProperties().RemoveKey("crypt.sap");
        fwk::fwkProperties().RemoveKey("log.sap");
    }
    static bool Audited(const std::string& text) {
        return peertest::AuditedWithin(s_box->F("log/audit.sqldb"), text, 15000);
    }
};

TEST_F(HomewardRights, AClientOfAnotherKindIsRefusedAtOnceAndAudited) {
    using testing::_;
    fwk::fwkProperties().SetStringForKey("crypt.sap", s_box->Sap("crypt"));
    // As the log service names itself: it may check users, and nothing more.
    cryptClient::cClientHost context(cryptClient::kContextClient);
    ASSERT_TRUE(context.Connect());
    fwk::cData hash;
    ASSERT_TRUE(fwk::cSHA_256().GetHash(fwk::cData(std::string("handshake")), hash));
    fwk::cData signature;
    EXPECT_FALSE(context.client.SignHashSync("ecdsa-sha256", hash, signature));
    std::string generated = "no answer";
    ON_CALL(context, OnCertificateGenerated(&context.client, _, _, _, _))
        .WillByDefault(testing::Invoke(
            [&](auto*, auto&, auto*, auto&, secureIO::ccCertificateGenerateRes* result) {
                generated = result->GetSuccess() ? "" : result->GetError();
            }));
    fwk::cMap<std::string, std::string> subject;
    subject.SetAt("CN", "intruder");
    context.client.CertificateGenerate(subject, 30, nullptr);
    ASSERT_TRUE(fwktest::RunUntil(
        {&context}, [&] { return generated != "no answer"; }, 10000));
    EXPECT_EQ(generated, "not permitted");

    // As the HAN manager names itself: it signs, but keeps no users.
    cryptClient::cClientHost han;
    ASSERT_TRUE(han.Connect());
    std::string error;
    EXPECT_FALSE(han.client.SetUserSync("intruder", "admin", "Intruder-1", "Intruder-1",
                                        fwk::cData(), error));
    EXPECT_EQ(error, "not permitted");
    EXPECT_FALSE(han.client.RemoveUserSync("admin", error));
    EXPECT_EQ(error, "not permitted");

    // The access service serves the processor host's user client alone.
    fwk::cService host;
    fwktest::RecordingClient stranger(&host, cryptClient::kHanManagerClient,
                                      PortOf(s_box->Sap("keyward")));
    stranger.Start();
    ASSERT_TRUE(fwktest::RunUntil(
        {&host}, [&] { return stranger.IsConnected(); }, 10000));
    fwk::cMsg remove("KEYWARD::ON-USER-DELETE-REQ");
    remove.SetTid(fwk::s_uuid::Create());
    ASSERT_GT(stranger.Send(remove), 0);

    for (const char* refusal : {"CRYPT::SIGN-HASH-REQ refused to cryptClient-context",
                                "CRYPT::CERTIFICATE-GENERATE-REQ refused to cryptClient-context",
                                "CRYPT::SET-USER-REQ refused to cryptClient",
                                "CRYPT::DELETE-USER-REQ refused to cryptClient",
                                "KEYWARD::ON-USER-DELETE-REQ refused to cryptClient"}) {
        EXPECT_TRUE(Audited(refusal)) << refusal;
    }
    fwktest::RunUntil(
        {&host}, [] { return false; }, 200);
    EXPECT_EQ(stranger.Find("KEYWARD::ON-USER-DELETE-RES"), nullptr);
    // The administrator still is one, and HAN peers are served.
    std::string body;
    EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/cls/relays?method=relay-status-all", Suite(), body),
              200);
}

TEST_F(HomewardRights, ALogPastTheStoresBoundIsRefused) {
    fwk::fwkProperties().SetStringForKey("log.sap", s_box->Sap("log"));
    fwk::cService host;
    testing::NiceMock<MockLogClientProtocol> owner;
    logClient::cLogClient log(&host);
    log.SetProtocol(&owner);
    log.Start();
    ASSERT_TRUE(fwktest::RunUntil(
        {&host}, [&] { return log.IsConnected(); }, 10000));
    // The store keeps 32 logs besides the box's log classes, however many are asked for.
    int taken = 0;
    std::string error;
    for (int i = 0; i < 40; ++i) {
        if (log.SetLogSync(fwk::s_uuid::Create(), "intruder-" + std::to_string(i), 5, error)) {
            ++taken;
        } else {
            EXPECT_EQ(error, "too many logs") << i;
        }
    }
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, 32);
    EXPECT_FALSE(log.SetLogSync(fwk::s_uuid::Create(), std::string(65, 'x'), 5, error));
    EXPECT_EQ(error, "log name invalid");

    // A record of a log past the bound is not stored; one of a log class is.
    EXPECT_TRUE(log.CreateAuditRecord("intruder-39", "info", "Log.Read", "", fwk::cData(),
                                      "past the bound"));
    EXPECT_TRUE(
        log.CreateAuditRecord("system", "info", "Log.Read", "", fwk::cData(), "within the bound"));
    fwktest::RunUntil(
        {&host}, [] { return false; }, 200);
    EXPECT_TRUE(Audited("within the bound"));
    EXPECT_FALSE(peertest::AuditedWithin(s_box->F("log/audit.sqldb"), "past the bound", 0));
    std::string body;
    EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/cls/relays?method=relay-status-all", Suite(), body),
              200);
}

// Secrets a HAN peer hands over: passwords stored only salted in a file of the owner's
// alone, a user profile's password only as a digest, and no query value in a trace.
class HomewardSecrets : public Homeward {
protected:
    // Every trace of the HAN manager and the processor host, as an operator may ask for;
    // the box's processes write them to this process's standard error, which the case
    // reads once its requests are done.
    static void SetUpTestSuite() {
        testing::internal::CaptureStderr();
        StartBox({{"homeward", " -trace.levels 0,1,2"}, {"kmbprocessor", " -trace.levels 0,1,2"}});
    }
};

TEST_F(HomewardSecrets, StaySaltedTheOwnersAloneAndOutOfTraces) {
    std::string body;
    EXPECT_EQ(PostReached("/pux/kmb/cls/puxuser/otto", kOtto, body), 201) << body;
    // otto logs in for a switch table; the query holds further values of any name.
    EXPECT_EQ(Curl(Listen(), "admin",
                   "/pux/kmb/cls/relays/swt/7?user=otto&password=Otto-Geheim-1&token=Tok-Secret-77",
                   Post(kTable7), body),
              201)
        << body;
    // The security module's refusal names no file of the box.
    EXPECT_NE(Curl(Listen(), "admin",
                   "/pux/kmb/sm?method=generate-bz-csr&auth=QXV0aC03Nw==", Suite(), body),
              200);
    EXPECT_NE(body.find("no bz signing requests"), std::string::npos) << body;
    EXPECT_EQ(body.find(s_box->F("")), std::string::npos) << body;
    // A user profile's password is taken only as a digest of an algorithm the box knows.
    const auto profile = [](const std::string& algo, const std::string& password) {
        return "<user-profile id=\"u9\"><role>CONSUMER</role><password algo=\"" + algo + "\">" +
               password + "</password></user-profile>";
    };
    EXPECT_NE(Curl(Listen(), "admin", "/pux/kmb/user/u9",
                   Post(profile("plain", "Klartext-Geheim-1")), body),
              201);
    EXPECT_NE(body.find("unknown password hash algorithm"), std::string::npos) << body;
    EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/user/u9",
                   Post(profile("sha256", std::string(64, 'a'))), body),
              201)
        << body;

    const std::string traces = testing::internal::GetCapturedStderr();
    EXPECT_NE(traces.find("/pux/kmb/cls/relays/swt/7"), std::string::npos)
        << "the request is traced";
    for (const char* secret :
         {"Otto-Geheim-1", "Tok-Secret-77", "QXV0aC03Nw==", "Klartext-Geheim-1"}) {
        EXPECT_EQ(traces.find(secret), std::string::npos) << secret;
    }

    // At rest: the database is the owner's alone and holds otto's password salted only.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        if (::stat(s_box->F(std::string("data/kmb.sqldb") + suffix).c_str(), &info) == 0 ||
            *suffix == '\0') {
            EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
        }
    }
    fwk::cData sha;
    ASSERT_TRUE(fwk::cSHA_256().GetHash(fwk::cData(std::string("Otto-Geheim-1")), sha));
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(s_box->F("data/kmb.sqldb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT content FROM puxuserprofiles WHERE objectid = 'otto'",
                                 -1, &select, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    const std::string row(static_cast<const char*>(sqlite3_column_blob(select, 0)),
                          static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
    sqlite3_finalize(select);
    sqlite3_close(db);
    EXPECT_EQ(row.find(sha.ToByteString()), std::string::npos);
    EXPECT_EQ(row.find("Otto-Geheim-1"), std::string::npos);
    EXPECT_NE(row.find("pbkdf2-sha256:"), std::string::npos);
}

} // namespace
