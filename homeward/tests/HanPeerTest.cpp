// One HAN peer can neither stall, lock nor mislead the box: the whole box from the box
// configuration, HAN peers over curl and raw sockets. Each attack runs beside a normal
// administrator, whose requests must all succeed, each within a bound, while it runs;
// an attacker on the same machine speaks from another loopback address, as a second
// peer on the HAN would.
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "peertest/AuditFile.h"
#include "peertest/HanBox.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace {

using peertest::HanBox;
using peertest::HanPeer;

const char* const kAttacker = "127.0.0.2";
// What one answer to the administrator (its connection, handshake and request) may
// take while an attack runs: generous for nine sanitized processes on a loaded
// machine, far below the box's answer deadline and a client's patience.
constexpr int kBoundMs = 5000;
const char* const kStatus = "/pux/kmb/cls/relays?method=relay-status-all";
const char* const kSwitch = "/pux/kmb/cls/relays?method=relay-switch-all";

std::string Switch(const std::string& relay, const std::string& state,
                   const std::string& priority) {
    return "<relay-switch-all><" + relay + " state=\"" + state + "\" priority=\"" + priority +
           "\" duration=\"inf\" activationDelay=\"0s\"/></relay-switch-all>";
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs `attack` in `threads` threads, each over and over, until the object ends; each
// thread gives it its index.
class Attack {
public:
    Attack(int threads, std::function<void()> attack)
        : Attack(threads, [attack](int) { attack(); }) {}
    Attack(int threads, std::function<void(int)> attack) {
        for (int i = 0; i < threads; ++i) {
            m_threads.emplace_back([this, attack, i] {
                while (!m_stop) {
                    attack(i);
                }
            });
        }
        // Let it take hold before the administrator starts.
        ::usleep(300000);
    }
    ~Attack() {
        m_stop = true;
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

class OneHanPeer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Under the address sanitizer freed memory waits in its quarantine, resident: a
        // small one lets the memory read here be the box's own.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string options = (sanitizer != nullptr ? std::string(sanitizer) + ":" : "") +
                                    "quarantine_size_mb=1:allocator_release_to_os_interval_ms=100";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        // A service user may read the HAN profiles and the system, and change nothing;
        // the viewer has no right at all.
        s_box = std::make_unique<HanBox>("ADMIN * /pux/kmb\n"
                                         "SERVICE GET /pux/kmb/han/\n"
                                         "SERVICE GET /pux/kmb/system\n");
        s_ok = s_box->Up(BOX_CONF, {{"switchyard", s_box->RecordingCrontab()},
                                    {"homeward", " -homeward.refused-audit-ms 1000"}});
        s_db = nullptr;
        sqlite3_open_v2(s_box->F("log/audit.sqldb").c_str(), &s_db, SQLITE_OPEN_READONLY, nullptr);
    }
    static void TearDownTestSuite() {
        sqlite3_close(s_db);
        s_box.reset();
    }
    void SetUp() override { ASSERT_TRUE(s_ok) << s_box->Output(); }

    // The administrator's requests, each on a connection of its own, each answered as
    // expected within the bound.
    void AdminServed(int requests) {
        for (int i = 0; i < requests; ++i) {
            const long long start = NowMs();
            HanPeer admin(*s_box, "admin");
            ASSERT_TRUE(admin.Connected()) << "request " << i;
            std::string body;
            const bool post = i % 2 == 1;
            const std::string request =
                post ? HanPeer::Request("POST", kSwitch,
                                         HanPeer::Envelope(Switch("relay_w1", i % 4 == 1 ? "on" : "off", "1")))
                     : HanPeer::Request("GET", kStatus);
            EXPECT_EQ(admin.Exchange(request, body, kBoundMs), post ? 201 : 200)
                << "request " << i << ": " << body;
            EXPECT_LT(NowMs() - start, kBoundMs) << "request " << i;
        }
    }

    // Once an attack is over, the box's processes go back to rest: little CPU in a
    // second, and not much more memory than before it.
    void BackToRest(const std::map<std::string, long>& memoryBefore) {
        ::usleep(500000);
        std::map<std::string, long> cpu;
        const auto processes = fwktest::ChildPids(s_box->Scm()->Pid());
        for (const auto& [name, pid] : processes) {
            cpu[name] = fwktest::CpuMs(pid);
        }
        ::usleep(1000000);
        for (const auto& [name, pid] : processes) {
            EXPECT_LT(fwktest::CpuMs(pid) - cpu[name], 300) << name << " still busy";
            const auto before = memoryBefore.find(name);
            if (before != memoryBefore.end()) {
                EXPECT_LT(fwktest::ResidentKiB(pid) - before->second, 64 * 1024)
                    << name << " keeps what the attack made it take";
            }
        }
    }
    std::map<std::string, long> Memory() {
        std::map<std::string, long> memory;
        for (const auto& [name, pid] : fwktest::ChildPids(s_box->Scm()->Pid())) {
            memory[name] = fwktest::ResidentKiB(pid);
        }
        return memory;
    }
    static std::string Text(const std::string& name) { return s_box->Text(name); }
    // curl to the profile "service".
    static int Curl(const std::string& client, const std::string& path,
                    const std::vector<std::string>& options, std::string& body) {
        return s_box->Curl(s_box->Listen(), client, path, options, body);
    }

    // The audit records that hold `text`, in the log's file as another reader sees it.
    static long long Records(const std::string& text) {
        return peertest::StoredAuditRecords(s_db, text);
    }
    // The lit state of LED 3 ("1" on, "0" off).
    static std::string Led3() {
        const std::string text = Text("board/led3");
        return text.empty() ? text : text.substr(0, 1);
    }

    static std::unique_ptr<HanBox> s_box;
    static bool s_ok;
    static sqlite3* s_db;
};

std::unique_ptr<HanBox> OneHanPeer::s_box;
bool OneHanPeer::s_ok = false;
sqlite3* OneHanPeer::s_db = nullptr;

// A node that waits for its host queues what comes meanwhile: pipelined requests are
// all answered, and a peer that keeps it busy does not keep an administrator's
// switch commands out.
TEST_F(OneHanPeer, ABusyNodeServesEveryRequestInTurn) {
    HanPeer peer(*s_box, "admin");
    ASSERT_TRUE(peer.Connected());
    std::string pipelined;
    for (int i = 0; i < 4; ++i) {
        pipelined += HanPeer::Request("GET", kStatus);
    }
    ASSERT_TRUE(peer.Send(pipelined));
    for (int i = 0; i < 4; ++i) {
        std::string body;
        EXPECT_EQ(peer.Read(body), 200) << i << ": " << body;
    }
    const auto memory = Memory();
    {
        Attack attack(4, [] {
            HanPeer looping(*s_box, "admin", kAttacker);
            std::string body;
            for (int i = 0; i < 20 && looping.Connected(); ++i) {
                looping.Exchange(HanPeer::Request("GET", kStatus), body);
            }
        });
        AdminServed(10);
    }
    BackToRest(memory);
}

// The operator replaces a user's certificate (cryptuser -cert), say because its key
// was stolen: a keep-alive session opened with the old one is refused within a minute,
// however often it asks, while the new certificate is served.
TEST_F(OneHanPeer, AReplacedCertificatesOpenSessionIsRefusedWithinAMinute) {
    // The processor host keeps its verdict on a session's context at most this long.
    constexpr long long kRevocationMs = 60000;
    ASSERT_TRUE(s_box->MakeClient("rita") && s_box->MakeClient("rita-new"));
    ASSERT_TRUE(s_box->AddUser("rita", "ADMIN"));
    HanPeer session(*s_box, "rita");
    ASSERT_TRUE(session.Connected());
    std::string body;
    ASSERT_EQ(session.Exchange(HanPeer::Request("GET", kStatus), body), 200) << body;

    const long long replaced = NowMs();
    ASSERT_TRUE(s_box->AddUser("rita", "ADMIN", "rita-new"));
    int status = 200;
    long long sent = replaced;
    while (status == 200 && NowMs() - replaced < kRevocationMs + 10000) {
        ::usleep(1000000);
        sent = NowMs();
        status = session.Exchange(HanPeer::Request("GET", kStatus), body);
        if (status == 200) {
            ASSERT_LT(sent - replaced, kRevocationMs) << "served after the revocation's bound";
        }
    }
    EXPECT_NE(status, 200) << "still served " << sent - replaced << " ms after the replacement";
    EXPECT_EQ(body.find("relay_s1"), std::string::npos) << body;

    HanPeer renewed(*s_box, "rita-new");
    ASSERT_TRUE(renewed.Connected());
    EXPECT_EQ(renewed.Exchange(HanPeer::Request("GET", kStatus), body), 200) << body;
    EXPECT_FALSE(HanPeer(*s_box, "rita").Connected());
    AdminServed(1);
}

// A relay command's priority is 0 to 4 wherever it comes from.
TEST_F(OneHanPeer, ARelayCommandOfAnotherPriorityIsRefused) {
    std::string body;
    for (const char* priority : {"5", "200", "-1", "256"}) {
        EXPECT_EQ(Curl("admin", kSwitch, HanBox::Post(Switch("relay_s2", "on", priority)), body),
                  501)
            << priority;
        EXPECT_NE(body.find("command priority out of range 0..4"), std::string::npos) << body;
    }
    EXPECT_NE(Text("board/relay_s2"), "1\n");
    fwktest::ChildProcess tool(fwktest::BinDir() + "/switchctl",
                               {"-command", "switch", "-name", "relay_s2", "-state", "on",
                                "-priority", "-1", "-duration", "inf", "-switchyard.sap", "127.0.0.1:1"});
    // An argument error: nothing is sent, the line is on standard error (the tools' table).
    EXPECT_EQ(tool.Wait(10000), 2);
    EXPECT_EQ(tool.Output(), "");
}

// The processor host reads the same simulated board as the relay manager and the
// network service: its inputs, its clock and its HAN device.
TEST_F(OneHanPeer, InputsTimeAndNetworkUseTheBoxsBoard) {
    std::ofstream(s_box->F("board/rm1")) << "1\n";
    std::ofstream(s_box->F("board/frequency")) << "49.87\n";
    std::string body;
    EXPECT_EQ(Curl("admin", "/pux/kmb/cls/inputs?method=rm1", HanBox::Suite(), body), 200);
    EXPECT_NE(body.find("true"), std::string::npos) << body;
    EXPECT_EQ(Curl("admin", "/pux/kmb/cls/inputs?method=frequency", HanBox::Suite(), body),
              200);
    EXPECT_NE(body.find("49.87"), std::string::npos) << body;
    EXPECT_EQ(Curl("admin", "/pux/kmb/cls?method=time",
                          HanBox::Post("<time><utc>2031-02-03T04:05:06</utc><local>2031-02-03T05:05:06</local></time>"),
                          body),
              201)
        << body;
    EXPECT_EQ(Text("board/systime"), "2031-02-03 05:05:06");
    EXPECT_EQ(Curl("admin", "/pux/kmb/network/han-cls",
                          HanBox::Post("<network-profile id=\"han-cls\"><mode>BONJOUR</mode>"
                                        "</network-profile>"),
                          body),
              201)
        << body;
}

// Request bodies: indentation reads like compact XML, a second object is refused, a
// HEAD answer carries no body.
TEST_F(OneHanPeer, BodiesAreReadWhole) {
    std::string body;
    EXPECT_EQ(Curl("admin", kSwitch,
                          HanBox::Suite({"-X", "POST", "-H", "Content-Type: application/xml",
                                          "--data",
                                          "<envelope-pux-in xmlns=\"urn:schema-smgw:kmb-2-0\">\n"
                                          "  <relay-switch-all>\n"
                                          "    <relay_w2 state=\"on\" priority=\"1\" duration=\"inf\" "
                                          "activationDelay=\"0s\"/>\n"
                                          "  </relay-switch-all>\n"
                                          "</envelope-pux-in>\n"}),
                          body),
              201)
        << body;
    EXPECT_TRUE(fwktest::WaitUntil([] { return Text("board/relay_w2") == "1\n"; }, 5000));
    EXPECT_EQ(Curl("admin", kSwitch,
                          HanBox::Post(Switch("relay_w2", "off", "1") + Switch("relay_s1", "on", "1")),
                          body),
              500);
    EXPECT_NE(body.find("more than one KMB object"), std::string::npos) << body;
    EXPECT_EQ(Text("board/relay_w2"), "1\n") << "nothing of a refused body is done";

    HanPeer peer(*s_box, "admin");
    ASSERT_TRUE(peer.Send(HanPeer::Request("HEAD", "/pux/kmb/nothing") +
                          HanPeer::Request("GET", kStatus)));
    EXPECT_EQ(peer.Read(body, 5000, true), 501);
    EXPECT_EQ(peer.Read(body), 200) << "the next answer follows the HEAD answer's headers";
}

// A right names what it allows: a GET-only rule allows only the methods that read; a
// request is checked for exactly the verb, path and method it carries; a switch
// table's DELETE asks for its user's login like its POST; no HAN profile takes a port
// of the box's own processes, wherever the box put them.
TEST_F(OneHanPeer, RightsAreCheckedForWhatARequestDoes) {
    std::string body;
    Curl("service", "/pux/kmb/system?method=status", HanBox::Suite(), body);
    EXPECT_EQ(body.find("access denied"), std::string::npos) << "a method that reads: " << body;
    EXPECT_EQ(Curl("service", "/pux/kmb/system?method=reboot", HanBox::Suite(), body),
              501);
    EXPECT_NE(body.find("access denied"), std::string::npos) << body;
    EXPECT_EQ(Curl("service", "/pux/kmb/user/", HanBox::Suite(), body), 501);
    EXPECT_NE(body.find("access denied"), std::string::npos) << body;
    HanPeer peer(*s_box, "service");
    EXPECT_NE(peer.Exchange(HanPeer::Request("GET@/pux/kmb/han/", "/pux/kmb/user/"), body), 200);
    EXPECT_EQ(body.find("user-profile"), std::string::npos) << body;

    // A user of the relays' folder (the access service may still be coming up) and a
    // table of that user.
    const std::string otto = "<usermanagement id=\"otto\"><user-profile><user-name>otto"
                             "</user-name><role-name>EMT</role-name><password>Otto-Geheim-1"
                             "</password></user-profile></usermanagement>";
    ASSERT_EQ(s_box->PostReached("/pux/kmb/cls/puxuser/otto", otto, body), 201) << body;
    const std::string table = "/pux/kmb/cls/relays/swt/7";
    const std::string login = "?user=otto&password=Otto-Geheim-1";
    ASSERT_EQ(Curl("admin", table + login,
                          HanBox::Post("<switchtable id=\"7\" validFrom=\"01.01.2024\">"
                                        "<switch-handler type=\"relay_s2\" priority=\"1\"><Action "
                                        "type=\"on\" duration=\"30m\" activationDelay=\"0s\">"
                                        "<Minutes>0</Minutes><Hours>6</Hours><Days>*</Days><Months>*"
                                        "</Months><Weekday>1-5</Weekday></Action></switch-handler>"
                                        "</switchtable>"),
                          body),
              201)
        << body;
    EXPECT_EQ(Curl("admin", table, HanBox::Suite({"-X", "DELETE"}), body), 501);
    EXPECT_NE(body.find("user or password not accepted"), std::string::npos) << body;
    EXPECT_EQ(Curl("admin", table + login, HanBox::Suite({"-X", "DELETE"}), body), 204)
        << body;

    const std::string scmPort = s_box->ScmSap().substr(s_box->ScmSap().rfind(':') + 1);
    for (const std::string& port : {scmPort, std::string("3500")}) {
        EXPECT_EQ(Curl("admin", "/pux/kmb/han/extra",
                              HanBox::Post("<han-profile version=\"2\" id=\"extra\"><enable>true"
                                            "</enable><ip-port>" + port + "</ip-port></han-profile>"),
                              body),
                  501);
        EXPECT_NE(body.find("port " + port + " not allowed"), std::string::npos) << body;
    }
}

// A transaction whose first job fails still answers its "commit"; a peer doing this
// on as many connections as it may neither holds them nor keeps others out.
TEST_F(OneHanPeer, AFailedTransactionHoldsNoConnection) {
    const std::string begin = HanPeer::Request("POST", kSwitch,
                                                HanPeer::Envelope(Switch("relay_s1", "on", "9")),
                                                {"Transaction: begin"});
    const std::string commit = HanPeer::Request("POST", kSwitch,
                                                 HanPeer::Envelope(Switch("relay_s1", "off", "1")),
                                                 {"Transaction: commit"});
    HanPeer peer(*s_box, "admin", kAttacker);
    std::string body;
    EXPECT_EQ(peer.Exchange(begin, body), 202);
    EXPECT_EQ(peer.Exchange(commit, body), 500) << "the commit is answered, not held";
    EXPECT_NE(body.find("Transaction aborted"), std::string::npos) << body;

    const auto memory = Memory();
    {
        Attack attack(4, [&] {
            std::vector<std::unique_ptr<HanPeer>> held;
            for (int i = 0; i < 8; ++i) {
                held.push_back(std::make_unique<HanPeer>(*s_box, "admin", kAttacker));
                held.back()->Send(begin + commit);
            }
            std::string answer;
            for (auto& connection : held) {
                connection->Read(answer, 3000);
                connection->Read(answer, 3000);
            }
        });
        AdminServed(10);
    }
    BackToRest(memory);
}

// The rights of a request are checked before its body is read, and the body's read is
// bounded in elements and attributes: large bodies of a peer without rights cost the
// box next to nothing.
TEST_F(OneHanPeer, LargeBodiesOfAPeerWithoutRightsCostNothing) {
    std::string attributes;
    for (int i = 0; i < 24000; ++i) {
        attributes += " a" + std::to_string(i) + "=\"\"";
    }
    const std::string request =
        HanPeer::Request("POST", kSwitch, HanPeer::Envelope("<relay-switch-all" + attributes + "/>"));
    HanPeer peer(*s_box, "viewer", kAttacker);
    std::string body;
    EXPECT_EQ(peer.Exchange(request, body), 501);
    EXPECT_NE(body.find("access denied"), std::string::npos) << body;
    HanPeer admin(*s_box, "admin");
    EXPECT_EQ(admin.Exchange(request, body), 500) << "the bound holds for every peer";
    EXPECT_NE(body.find("error parsing xml content"), std::string::npos) << body;

    const auto memory = Memory();
    {
        Attack attack(4, [&] {
            HanPeer sender(*s_box, "viewer", kAttacker);
            std::string answer;
            for (int i = 0; i < 8 && sender.Connected(); ++i) {
                sender.Exchange(request, answer);
            }
        });
        AdminServed(10);
    }
    BackToRest(memory);
}

// The bounds of a body are counted by the XML parser itself: markup that holds a quote
// (a comment, a CDATA section) hides nothing from them, and a peer allowed to POST such
// bodies over and over does not stall the box.
TEST_F(OneHanPeer, BodiesPastTheBoundsAreRefusedWhateverHidesThem) {
    // Each nearly as large as a body may be (256 KiB): about 24,000 attributes of one
    // element, and about 63,000 elements.
    const std::size_t size = 252 * 1024;
    std::string attributes;
    for (int i = 0; attributes.size() < size; ++i) {
        attributes += " a" + std::to_string(i) + "=\"\"";
    }
    std::string elements;
    while (elements.size() < size) {
        elements += "<b/>";
    }
    const std::vector<std::string> requests = {
        HanPeer::Request("POST", kSwitch,
                         HanPeer::Envelope("<!--\"--><relay-switch-all" + attributes + "/>")),
        HanPeer::Request("POST", kSwitch,
                         HanPeer::Envelope("<relay-switch-all><![CDATA[\"]]>" + elements +
                                           "</relay-switch-all>")),
    };
    for (const std::string& request : requests) {
        HanPeer peer(*s_box, "admin", kAttacker);
        std::string body;
        EXPECT_EQ(peer.Exchange(request, body), 500);
        EXPECT_NE(body.find("error parsing xml content"), std::string::npos) << body;
    }

    const auto memory = Memory();
    {
        Attack attack(4, [&] {
            HanPeer sender(*s_box, "admin", kAttacker);
            std::string answer;
            for (std::size_t i = 0; i < 8 && sender.Connected(); ++i) {
                sender.Exchange(requests[i % requests.size()], answer);
            }
        });
        AdminServed(10);
    }
    BackToRest(memory);
}

// Connections that never authenticate cannot take the slots: one address holds only
// so many, the handshake has a short deadline, and a pending one gives its slot up.
TEST_F(OneHanPeer, UnauthenticatedConnectionsKeepNoPeerOut) {
    const std::string port = s_box->Listen();
    const auto memory = Memory();
    {
        Attack attack(4, [&] {
            std::vector<int> held;
            for (int i = 0; i < 40; ++i) {
                const int fd = peertest::ConnectFrom(port, kAttacker);
                if (fd >= 0) {
                    held.push_back(fd);
                }
            }
            ::usleep(200000);
            for (int fd : held) {
                ::close(fd);
            }
        });
        AdminServed(10);
    }
    BackToRest(memory);
}

// Refused connections are counted per source and written as one record per interval:
// however often a peer connects, the audit trail keeps its real records.
TEST_F(OneHanPeer, RefusedConnectionsMakeOneAuditRecordPerSourceAndInterval) {
    const auto refused = [&] { return Records("refused from 127.0.0.2"); };
    const std::string port = s_box->Listen();
    const auto memory = Memory();
    const long long start = NowMs();
    std::atomic<int> connects{0};
    {
        Attack attack(1, [&] {
            const int fd = peertest::ConnectFrom(port, kAttacker);
            if (fd >= 0) {
                ::send(fd, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL);
                ::close(fd);
                ++connects;
            }
        });
        AdminServed(6);
        // On a quiet machine the administrator may be through before the attack has
        // done much: it goes on to some connections at least.
        fwktest::WaitUntil([&] { return connects >= 10; }, 10000);
    }
    const long long attackMs = NowMs() - start;
    ASSERT_GE(connects, 10);
    // The last interval's record comes at its end.
    EXPECT_TRUE(fwktest::WaitUntil([&] { return refused() > 0; }, 5000));
    ::usleep(1500000);
    // One record for each interval (1 s here) the attack touched.
    EXPECT_LE(refused(), attackMs / 1000 + 2) << connects << " connections in " << attackMs << " ms";
    BackToRest(memory);
}

// A connection refused once its certificate was seen is counted once, with the cause the
// check gave: a certificate of another CA, or a user who opened too many sessions.
struct Refusal {
    const char* name;
    const char* source;
    const char* client;
    int sessionsBefore; // opened and closed first, by a user of its own that no other test has
    const char* cause;
};

void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

const Refusal kRefusals[] = {
    {"CertificateOfAnotherCa", "127.0.0.3", "stranger", 0, "unable to get local issuer"},
    {"TooManyNewSessions", "127.0.0.4", "guest", 60, "too many new sessions of guest"},
};

class Refusals : public OneHanPeer, public testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, AreCountedOnceWithTheirCause) {
    const Refusal& c = GetParam();
    ASSERT_TRUE(c.sessionsBefore == 0 ||
                (s_box->MakeClient(c.client) && s_box->AddUser(c.client, "CLS")));
    for (int i = 0; i < c.sessionsBefore; ++i) {
        ASSERT_TRUE(HanPeer(*s_box, c.client, c.source).Connected()) << i;
    }
    EXPECT_FALSE(HanPeer(*s_box, c.client, c.source).Connected());
    const std::string refused = std::string("refused from ") + c.source;
    ASSERT_TRUE(fwktest::WaitUntil([&] { return Records(refused) > 0; }, 5000));
    ::usleep(1500000); // the interval (1 s here) is over: no second count follows
    EXPECT_EQ(Records(refused), 1);
    EXPECT_EQ(Records(std::string("1 connection ") + refused), 1);
    EXPECT_EQ(Records(c.cause), 1);
}

INSTANTIATE_TEST_SUITE_P(OneHanPeer, Refusals, testing::ValuesIn(kRefusals));

// Peers that try to take every slot of the server, each attack beside the
// administrator: sessions of a user without rights hold only a few slots, and a
// connection still in its handshake gives its slot up only to one of a source that
// holds more such ones.
struct SlotAttack {
    const char* name;
    int addresses; // each attacking thread connects from one, 127.0.0.<first + thread>
    int first;
    // Whose TLS sessions, held idle while the attack lasts; empty: plain TCP
    // connections that never start TLS, each opened again as soon as the box closes it.
    const char* client;
    int connections; // per address
};

void PrintTo(const SlotAttack& c, std::ostream* out) {
    *out << c.name;
}

const SlotAttack kSlotAttacks[] = {
    {"IdleSessionsOfAUserWithoutRightsFromFiveAddresses", 5, 11, "viewer", 16},
    {"PlainConnectionsReconnectingFromEightAddresses", 8, 21, "", 16},
};

class SlotAttacks : public OneHanPeer, public testing::WithParamInterface<SlotAttack> {};

TEST_P(SlotAttacks, KeepNoAdministratorOut) {
    const SlotAttack& c = GetParam();
    const std::string port = s_box->Listen();
    const auto memory = Memory();
    std::atomic<bool> over{false};
    std::atomic<int> holding{0};
    {
        Attack attack(c.addresses, [&](int thread) {
            const std::string source = "127.0.0." + std::to_string(c.first + thread);
            std::vector<std::unique_ptr<HanPeer>> sessions;
            std::vector<pollfd> plain;
            for (int i = 0; i < c.connections && !over; ++i) {
                if (*c.client != '\0') {
                    sessions.push_back(std::make_unique<HanPeer>(*s_box, c.client, source));
                } else {
                    plain.push_back(pollfd{peertest::ConnectFrom(port, source), POLLIN, 0});
                }
            }
            ++holding;
            while (!over) {
                // Plain connections see only their end: each is opened again at once.
                const bool ended = ::poll(plain.data(), plain.size(), 10) > 0;
                for (pollfd& connection : plain) {
                    if (connection.fd < 0 || (ended && connection.revents != 0)) {
                        if (connection.fd >= 0) {
                            ::close(connection.fd);
                        }
                        connection.fd = peertest::ConnectFrom(port, source);
                    }
                }
            }
            for (const pollfd& connection : plain) {
                if (connection.fd >= 0) {
                    ::close(connection.fd);
                }
            }
        });
        // Before the administrator comes, each address holds what it could open: on a
        // loaded machine the listen queue's back-off may keep a few out a while.
        fwktest::WaitUntil([&] { return holding >= c.addresses; }, 10000);
        AdminServed(10);
        over = true;
    }
    BackToRest(memory);
}

INSTANTIATE_TEST_SUITE_P(OneHanPeer, SlotAttacks, testing::ValuesIn(kSlotAttacks));

// Connections without a request are counted per user and written as one record per
// interval: a user who connects more often than the "system" log holds records leaves
// an administrator's records in place.
TEST_F(OneHanPeer, AUsersConnectionsCannotWashOutTheAuditTrail) {
    const auto logBound = [&](int count) {
        std::string body;
        return Curl("admin", "/pux/kmb/log/system",
                    HanBox::Post("<log-profile id=\"system\"><count>" + std::to_string(count) +
                                 "</count></log-profile>"),
                    body) == 201;
    };
    constexpr int kBound = 50;
    ASSERT_TRUE(logBound(kBound));
    // The administrator's request is its own record.
    ASSERT_TRUE(
        fwktest::WaitUntil([] { return peertest::OldestAuditRecord(s_db, "admin") > 0; }, 5000));
    const long long oldest = peertest::OldestAuditRecord(s_db, "admin");

    const long long start = NowMs();
    for (int i = 0; i < 3 * kBound; ++i) {
        HanPeer peer(*s_box, "viewer", kAttacker);
    }
    const long long attackMs = NowMs() - start;
    // Counted, then written at the end of the interval (1 s here).
    EXPECT_TRUE(fwktest::WaitUntil([] { return Records("without a request") > 0; }, 5000));
    ::usleep(1500000);
    EXPECT_EQ(peertest::OldestAuditRecord(s_db, "admin"), oldest);
    EXPECT_LE(Records("viewer"), 2 * (attackMs / 1000 + 2)) << attackMs << " ms";
    EXPECT_TRUE(logBound(20000));
}

// LED 3 shows a HAN session while any is open: a stranger's failed handshake and
// another session's end leave it on; it goes off with the last one.
TEST_F(OneHanPeer, Led3StaysOnWhileASessionIsOpen) {
    {
        HanPeer admin(*s_box, "admin");
        ASSERT_TRUE(admin.Connected());
        EXPECT_TRUE(fwktest::WaitUntil([] { return Led3() == "1"; }, 5000));

        const long long refused = Records("refused from 127.0.0.2");
        EXPECT_FALSE(HanPeer(*s_box, "stranger", kAttacker).Connected());
        EXPECT_TRUE(
            fwktest::WaitUntil([&] { return Records("refused from 127.0.0.2") > refused; }, 5000));
        const long long closed = Records("Tls.Close");
        {
            HanPeer other(*s_box, "admin", kAttacker);
            std::string body;
            EXPECT_EQ(other.Exchange(HanPeer::Request("GET", kStatus), body), 200);
        }
        EXPECT_TRUE(fwktest::WaitUntil([&] { return Records("Tls.Close") > closed; }, 5000));
        EXPECT_EQ(Led3(), "1");
        std::string body;
        EXPECT_EQ(admin.Exchange(HanPeer::Request("GET", kStatus), body), 200);
        EXPECT_EQ(Led3(), "1");
    }
    EXPECT_TRUE(fwktest::WaitUntil([] { return Led3() == "0"; }, 5000));
}

} // namespace
