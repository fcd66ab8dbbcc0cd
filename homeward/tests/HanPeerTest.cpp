// One HAN peer can neither stall, lock nor mislead the box: the whole box from the box
// configuration, HAN peers over curl and raw sockets. Each attack runs beside a normal
// administrator, whose requests must all succeed, each within a bound, while it runs;
// an attacker on the same machine speaks from another loopback address, as a second
// peer on the HAN would.
#include "fwktest/Loopback.h"
#include "fwktest/MalformedXml.h"
#include "peertest/AuditFile.h"
#include "peertest/HanBox.h"

#include "OneHanPeer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>

namespace {

using peertest::HanBox;
using peertest::HanPeer;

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
// however often it asks, and ends with that refusal, while the new certificate is served.
TEST_F(OneHanPeer, AReplacedCertificatesOpenSessionIsRefusedAndClosedWithinAMinute) {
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
    EXPECT_EQ(status, 501) << body;
    EXPECT_NE(body.find("authentication failed"), std::string::npos) << body;
    EXPECT_TRUE(session.Ended(kBoundMs)) << "the refused session stays open";
    // Asking on with the refused context costs neither a check of the crypto service nor
    // audit records, request by request.
    ::usleep(1000000);
    const long long checked = Records("signed context refused");
    for (int i = 0; i < 200; ++i) {
        const int again = session.Exchange(HanPeer::Request("GET", kStatus), body);
        ASSERT_NE(again, 200) << body;
        if (again < 0) {
            break; // the session has ended
        }
    }
    ::usleep(1000000);
    EXPECT_LE(Records("signed context refused") - checked, 2);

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
                                "-priority", "-1", "-duration", "inf", "-switchyard.sap",
                                "127.0.0.1:1"});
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
    EXPECT_EQ(Curl("admin", "/pux/kmb/cls/inputs?method=frequency", HanBox::Suite(), body), 200);
    EXPECT_NE(body.find("49.87"), std::string::npos) << body;
    EXPECT_EQ(
        Curl("admin", "/pux/kmb/cls?method=time",
             HanBox::Post(
                 "<time><utc>2031-02-03T04:05:06</utc><local>2031-02-03T05:05:06</local></time>"),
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
                   HanBox::Suite({"-X", "POST", "-H", "Content-Type: application/xml", "--data",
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
    ASSERT_TRUE(
        peer.Send(HanPeer::Request("HEAD", "/pux/kmb/nothing") + HanPeer::Request("GET", kStatus)));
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
    EXPECT_EQ(Curl("service", "/pux/kmb/system?method=reboot", HanBox::Suite(), body), 501);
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
    EXPECT_EQ(Curl("admin", table + login, HanBox::Suite({"-X", "DELETE"}), body), 204) << body;

    const std::string scmPort = s_box->ScmSap().substr(s_box->ScmSap().rfind(':') + 1);
    for (const std::string& port : {scmPort, std::string("3500")}) {
        EXPECT_EQ(Curl("admin", "/pux/kmb/han/extra",
                       HanBox::Post("<han-profile version=\"2\" id=\"extra\"><enable>true"
                                    "</enable><ip-port>" +
                                    port + "</ip-port></han-profile>"),
                       body),
                  501);
        EXPECT_NE(body.find("port " + port + " not allowed"), std::string::npos) << body;
    }
}

// A transaction whose first job fails still answers its "commit"; a peer doing this
// on as many connections as it may neither holds them nor keeps others out.
TEST_F(OneHanPeer, AFailedTransactionHoldsNoConnection) {
    const std::string begin = HanPeer::Request(
        "POST", kSwitch, HanPeer::Envelope(Switch("relay_s1", "on", "9")), {"Transaction: begin"});
    const std::string commit =
        HanPeer::Request("POST", kSwitch, HanPeer::Envelope(Switch("relay_s1", "off", "1")),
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
    const std::string request = HanPeer::Request(
        "POST", kSwitch, HanPeer::Envelope("<relay-switch-all" + attributes + "/>"));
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

// homeward reads a POST body before any resource sees it. A malformed body costs it
// what the body's first fault costs: each, as large as a body may be, is refused at
// once, and a peer posting them over and over does not hold the administrator up.
TEST_F(OneHanPeer, MalformedBodiesAreRefusedAtTheirFirstFault) {
    const std::string envelope = HanPeer::Envelope("|");
    const std::size_t split = envelope.find('|');
    std::vector<std::string> requests;
    for (const fwktest::MalformedXml& document : fwktest::MalformedDocuments(
             256 * 1024, envelope.substr(0, split), envelope.substr(split + 1))) {
        requests.push_back(HanPeer::Request("POST", "/pux/kmb/cls/relays/relay_s1", document.text));
        HanPeer peer(*s_box, "admin", kAttacker);
        const long long start = NowMs();
        std::string body;
        EXPECT_EQ(peer.Exchange(requests.back(), body), 500) << document.name;
        EXPECT_NE(body.find("error parsing xml content"), std::string::npos)
            << document.name << ": " << body;
        EXPECT_LT(NowMs() - start, kBoundMs) << document.name;
    }

    const auto memory = Memory();
    {
        Attack attack(4, [&](int thread) {
            HanPeer sender(*s_box, "admin", kAttacker);
            std::string answer;
            for (std::size_t i = 0; i < 8 && sender.Connected(); ++i) {
                sender.Exchange(requests[(thread + i) % requests.size()], answer);
            }
        });
        AdminServed(10);
    }
    BackToRest(memory);
}

} // namespace
