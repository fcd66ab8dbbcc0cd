// The bus between processes: a client in this process, the peer service in
// another, talking over loopback.
#include "fwk/cChannel.h"
#include "fwk/cClock.h"
#include "fwk/cObject.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "fwktest/TraceCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

class cTestClient : public fwk::cServiceClient {
public:
    cTestClient(fwk::cService* service, const std::string& name, unsigned short port)
        : cServiceClient(service, name, "127.0.0.1:" + std::to_string(port), "TEST::ON-CONNECT", "TEST::ON-CLOSE") {
        service->RegisterMessageSink(this);
    }
    bool DispatchMessage(fwk::cMsg& msg) override {
        received.push_back(msg);
        return true;
    }
    std::vector<fwk::cMsg> received;
};

struct Tag : fwk::cObject {};

class Bus : public testing::Test {
protected:
    void SetUp() override {
        fwk::fwkProperties().SetStringForKey("bus.reconnect-ms", "50");
        StartPeer();
    }
    void TearDown() override { fwk::fwkProperties().RemoveKey("bus.reconnect-ms"); }

    void StartPeer() {
        m_peer = std::make_unique<fwktest::ChildProcess>(fwktest::BinDir() + "/fwk_bus_peer",
                                                         std::vector<std::string>{"-peer.sap", "127.0.0.1:" + std::to_string(m_port)});
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
    }

    // Turns the loop until the client holds `count` messages or 5 s pass.
    bool RunUntil(cTestClient& client, std::size_t count) {
        return fwktest::RunUntil({&m_service}, [&] { return client.received.size() >= count; });
    }

    unsigned short m_port = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_peer;
    fwk::cService m_service;
};

TEST_F(Bus, RequestsAreAnsweredWithTheirTransactionIdTagAndPayload) {
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    ASSERT_TRUE(RunUntil(client, 1));
    EXPECT_EQ(client.received[0].GetType(), "TEST::ON-CONNECT");
    EXPECT_TRUE(client.IsConnected());

    Tag tags[2];
    fwk::s_uuid tids[2] = {fwk::s_uuid::Create(), fwk::s_uuid::Create()};
    for (int i = 0; i < 2; ++i) {
        fwk::cMsg request("TEST::ECHO-REQ");
        request.SetTid(tids[i]);
        request.SetTag(&tags[i]);
        request.AssignObject(new fwk::s_string("payload " + std::to_string(i)));
        EXPECT_GT(client.Send(request), 0);
    }
    ASSERT_TRUE(RunUntil(client, 3));
    for (int i = 0; i < 2; ++i) {
        const fwk::cMsg& answer = client.received[1 + i];
        EXPECT_EQ(answer.GetType(), "TEST::ECHO-RES");
        EXPECT_EQ(answer.GetTid(), tids[i]);
        EXPECT_EQ(answer.GetTag(), &tags[i]);
        ASSERT_NE(answer.GetObject<fwk::s_string>(), nullptr);
        EXPECT_EQ(answer.GetObject<fwk::s_string>()->str(), "payload " + std::to_string(i));
    }
}

TEST_F(Bus, SendSyncWaitsForItsAnswerAndKeepsOthersForLater) {
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    ASSERT_TRUE(RunUntil(client, 1));

    // An answer that arrives while the synchronous call waits is handled afterwards.
    fwk::cMsg slow("TEST::SLOW-REQ");
    slow.SetTid(fwk::s_uuid::Create());
    slow.AssignObject(new fwk::s_basic_int<unsigned int>(0));
    client.Send(slow);

    fwk::cMsg request("TEST::ECHO-REQ");
    request.SetTid(fwk::s_uuid::Create());
    request.AssignObject(new fwk::s_string("sync"));
    fwk::cMsg reply;
    ASSERT_TRUE(client.SendSync(request, reply, 3000, "TEST::ECHO-RES"));
    EXPECT_EQ(reply.GetTid(), request.GetTid());
    EXPECT_EQ(reply.GetObject<fwk::s_string>()->str(), "sync");
    EXPECT_EQ(client.received.size(), 1u);

    ASSERT_TRUE(RunUntil(client, 2));
    EXPECT_EQ(client.received[1].GetType(), "TEST::SLOW-RES");
}

TEST_F(Bus, SendSyncTimesOutAndFailsWhenNotConnected) {
    cTestClient client(&m_service, "testClient", m_port);
    fwk::cMsg early("TEST::ECHO-REQ");
    fwk::cMsg reply;
    EXPECT_FALSE(client.SendSync(early, reply, 100, "TEST::ECHO-RES"));
    EXPECT_LT(client.Send(early), 0);

    client.Start();
    ASSERT_TRUE(RunUntil(client, 1));
    fwk::cMsg slow("TEST::SLOW-REQ");
    slow.SetTid(fwk::s_uuid::Create());
    slow.AssignObject(new fwk::s_basic_int<unsigned int>(1000));
    const long long started = fwk::cClock::SystemMonotonicMs();
    EXPECT_FALSE(client.SendSync(slow, reply, 150, "TEST::SLOW-RES"));
    EXPECT_GE(fwk::cClock::SystemMonotonicMs() - started, 140);
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(Bus, ClientReconnectsAfterTheServiceRestarts) {
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    ASSERT_TRUE(RunUntil(client, 1));
    EXPECT_FALSE(client.IsReConnected());

    ASSERT_EQ(m_peer->Stop(SIGKILL, 5000), -SIGKILL);
    ASSERT_TRUE(RunUntil(client, 2));
    EXPECT_EQ(client.received[1].GetType(), "TEST::ON-CLOSE");
    EXPECT_FALSE(client.IsConnected());
    fwk::cMsg lost("TEST::ECHO-REQ");
    EXPECT_LT(client.Send(lost), 0);

    StartPeer();
    ASSERT_TRUE(RunUntil(client, 3));
    EXPECT_EQ(client.received[2].GetType(), "TEST::ON-CONNECT");
    EXPECT_TRUE(client.IsReConnected());
    fwk::cMsg again("TEST::ECHO-REQ");
    again.SetTid(fwk::s_uuid::Create());
    fwk::cMsg reply;
    EXPECT_TRUE(client.SendSync(again, reply, 3000, "TEST::ECHO-RES"));
}

TEST_F(Bus, ClientBacksOffWhileItsServiceIsDownAndStartsOverOnceConnected) {
    m_peer->Stop(SIGKILL, 5000);
    fwk::cClock::Set(1772366400000);
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    std::vector<int> waits;
    for (int i = 0; i < 9; ++i) {
        if (i > 0) {
            // The try that is due now fails and the next one is planned.
            fwk::cClock::Advance(waits.back());
            m_service.RunOnce(0);
        }
        ASSERT_TRUE(fwktest::RunUntil({&m_service}, [&] { return client.RetryDelayMs() > 0; }));
        waits.push_back(client.RetryDelayMs());
    }
    EXPECT_EQ(waits, (std::vector<int>{50, 100, 200, 400, 800, 1600, 3200, 5000, 5000}));

    StartPeer();
    fwk::cClock::Advance(5000);
    ASSERT_TRUE(RunUntil(client, 1));
    EXPECT_EQ(client.RetryDelayMs(), 0);
    fwk::cClock::Release();
    m_peer->Stop(SIGKILL, 5000);
    ASSERT_TRUE(fwktest::RunUntil({&m_service}, [&] { return client.RetryDelayMs() > 0; }));
    EXPECT_EQ(client.RetryDelayMs(), 50);
}

TEST_F(Bus, ClientOfAnotherNameIsNotServed) {
    cTestClient stranger(&m_service, "otherClient", m_port);
    stranger.Start();
    ASSERT_TRUE(RunUntil(stranger, 1));
    fwk::cMsg request("TEST::ECHO-REQ");
    request.SetTid(fwk::s_uuid::Create());
    fwk::cMsg reply;
    ASSERT_TRUE(stranger.SendSync(request, reply, 3000, "TEST::ECHO-RES", "TEST::REFUSED-RES"));
    EXPECT_EQ(reply.GetType(), "TEST::REFUSED-RES");
}

// A client whose bus key is not its service's learns that the service refused it, not
// that it is away; a client of a service that is away, or of one with its key, is not
// refused.
TEST_F(Bus, AClientOfAnotherKeyIsToldThatItWasRefused) {
    fwktest::TempDir keys;
    const unsigned short otherPort = fwktest::FreePort();
    fwktest::ChildProcess other(fwktest::BinDir() + "/fwk_bus_peer",
                                {"-peer.sap", "127.0.0.1:" + std::to_string(otherPort),
                                 "-bus.key-file", keys.File("another.key")});
    ASSERT_TRUE(fwktest::WaitForPort(otherPort, 10000));
    cTestClient refused(&m_service, "testClient", otherPort);
    cTestClient away(&m_service, "testClient", fwktest::FreePort());
    cTestClient served(&m_service, "testClient", m_port);
    for (cTestClient* client : {&refused, &away, &served}) {
        client->Start();
    }
    ASSERT_TRUE(fwktest::RunUntil({&m_service}, [&] {
        return refused.IsRefused() && away.RetryDelayMs() > 0 && served.IsConnected();
    }));
    EXPECT_FALSE(refused.IsConnected());
    EXPECT_TRUE(refused.received.empty());
    EXPECT_FALSE(away.IsRefused());
    EXPECT_FALSE(served.IsRefused());
    // It tries again, and is refused again.
    const std::size_t before = refused.received.size();
    ASSERT_TRUE(fwktest::RunUntil({&m_service}, [&] { return refused.RetryDelayMs() >= 100; }));
    EXPECT_TRUE(refused.IsRefused());
    EXPECT_EQ(refused.received.size(), before);
}

TEST_F(Bus, OnlyTagsTheClientSentComeBackAsPointers) {
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    ASSERT_TRUE(RunUntil(client, 1));
    Tag sent;
    fwk::cMsg request("TEST::ECHO-REQ");
    request.SetTid(fwk::s_uuid::Create());
    request.SetTag(&sent);
    fwk::cMsg reply;
    ASSERT_TRUE(client.SendSync(request, reply, 3000, "TEST::ECHO-RES"));
    EXPECT_EQ(reply.GetTag(), &sent);

    fwk::cMsg forge("TEST::FORGE-REQ");
    forge.SetTid(fwk::s_uuid::Create());
    forge.SetTag(&sent);
    ASSERT_TRUE(client.SendSync(forge, reply, 3000, "TEST::FORGE-RES"));
    EXPECT_EQ(reply.GetTag(), nullptr);
}

TEST_F(Bus, AnAnswerThatCannotBeWrittenStillArrivesAndSaysWhy) {
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    ASSERT_TRUE(RunUntil(client, 1));
    fwk::cMsg request("TEST::UNWRITABLE-REQ");
    request.SetTid(fwk::s_uuid::Create());
    fwk::cMsg reply;
    ASSERT_TRUE(client.SendSync(request, reply, 3000, "TEST::UNWRITABLE-RES"));
    EXPECT_EQ(reply.GetTid(), request.GetTid());
    EXPECT_EQ(reply.GetObject(), nullptr);
    EXPECT_EQ(reply.GetErrorText(), fwk::cChannel::kPayloadNotWritten);
}

// True once the peer has closed the connection, whatever it sent before (a service
// opens with its challenge).
bool ClosedByPeer(int fd) {
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char bytes[4096];
    ssize_t got = 0;
    while ((got = ::recv(fd, bytes, sizeof bytes, 0)) > 0) {
    }
    return got == 0;
}

TEST_F(Bus, BadFramesCloseOnlyTheirOwnChannel) {
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    ASSERT_TRUE(RunUntil(client, 1));

    const std::vector<std::string> frames = {
        std::string("\xFF\xFF\xFF\x7F", 4),                 // longer than any frame may be
        std::string("\x05\x00\x00\x00" "junk!", 9),          // no message inside
        std::string("\x02\x00\x00\x00\x01\x00", 6),          // a message cut short
        std::string("\x01\x10\x00\x00", 4),                 // a first frame longer than a hello
        fwktest::HelloFrame("testClient"),                  // the older hello, without proof
    };
    for (const std::string& frame : frames) {
        const int fd = fwktest::RawConnect(m_port);
        ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
        EXPECT_TRUE(ClosedByPeer(fd));
        ::close(fd);
    }
    fwk::cMsg request("TEST::ECHO-REQ");
    request.SetTid(fwk::s_uuid::Create());
    fwk::cMsg reply;
    EXPECT_TRUE(client.SendSync(request, reply, 3000, "TEST::ECHO-RES"));
    EXPECT_TRUE(m_peer->Running());
}

TEST_F(Bus, ChannelOfAGonePeerRefusesToSend) {
    // This process serves; a client process connects and leaves.
    fwk::cService server;
    const unsigned short port = fwktest::FreePort();
    fwk::fwkProperties().SetStringForKey("server.sap", "127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(server.Init("server", 0));
    fwk::fwkProperties().RemoveKey("server.sap");

    struct Keeper : fwk::cMessageSink {
        explicit Keeper(fwk::cService* s) : cMessageSink(s, "keeper") { s->RegisterMessageSink(this); }
        bool ProcessMsg(fwk::cMsg& msg) override {
            if (msg == "SOCKET::CONNECT") {
                kept = msg.GetChannel();
                kept->AddRef();
            } else if (msg == "SOCKET::CLOSE") {
                closed = true;
            }
            return true;
        }
        fwk::cChannel* kept = nullptr;
        bool closed = false;
    } keeper(&server);

    {
        fwk::cService clientSide;
        cTestClient client(&clientSide, "testClient", port);
        client.Start();
        fwktest::RunUntil({&clientSide, &server}, [&] { return !client.received.empty() && keeper.kept != nullptr; });
        ASSERT_NE(keeper.kept, nullptr);
        EXPECT_EQ(keeper.kept->GetClientName(), "testClient");
        EXPECT_EQ(keeper.kept->PeerInfo().at("type"), "testClient");
    }
    fwktest::RunUntil({&server}, [&] { return keeper.closed; });
    ASSERT_TRUE(keeper.closed);
    fwk::cMsg late("TEST::LATE");
    EXPECT_FALSE(keeper.kept->IsOpen());
    EXPECT_LT(keeper.kept->Send(late), 0);
    keeper.kept->Release();
}

TEST_F(Bus, AServiceEndingWithOpenChannelsTellsNoOne) {
    struct cCounting : fwk::cService {
        explicit cCounting(int& calls) : m_calls(calls) {}
        void InitMessageMap() override { AddEntry("_DEFAULT_", &cCounting::Count, nullptr); }
        void Count(fwk::cMsg&) { ++m_calls; }
        int& m_calls;
    };
    int calls = 0;
    const unsigned short port = fwktest::FreePort();
    fwk::fwkProperties().SetStringForKey("counting.sap", "127.0.0.1:" + std::to_string(port));
    auto server = std::make_unique<cCounting>(calls);
    ASSERT_TRUE(server->Init("counting", 0));
    fwk::fwkProperties().RemoveKey("counting.sap");

    cTestClient client(&m_service, "testClient", port);
    client.Start();
    fwktest::RunUntil({&m_service, server.get()}, [&] { return calls > 0; });
    ASSERT_EQ(calls, 1); // the connect
    // Ended without DeInit: the open channel closes, but the service is gone and is
    // not handed the close.
    server.reset();
    EXPECT_EQ(calls, 1);
}

// A service of this process with raw peers, as broken or hostile processes connect.
class AccessPoint : public testing::Test {
protected:
    struct cWatcher : fwk::cMessageSink {
        explicit cWatcher(fwk::cService* service) : cMessageSink(service, "watcher") {
            service->RegisterMessageSink(this);
        }
        ~cWatcher() override { GetService()->UnRegisterMessageSink(this); }
        bool ProcessMsg(fwk::cMsg& msg) override {
            connects += msg == "SOCKET::CONNECT" ? 1 : 0;
            closes += msg == "SOCKET::CLOSE" ? 1 : 0;
            return true;
        }
        int connects = 0;
        int closes = 0;
    };

    void SetUp() override {
        fwk::fwkProperties().SetStringForKey("server.sap", "127.0.0.1:" + std::to_string(m_port));
        ASSERT_TRUE(m_server.Init("server", 0));
        fwk::fwkProperties().RemoveKey("server.sap");
    }
    void TearDown() override {
        for (int fd : m_fds) {
            ::close(fd);
        }
        fwk::cClock::Release();
    }
    int Connect() {
        const int fd = fwktest::RawConnect(m_port);
        EXPECT_GE(fd, 0);
        m_fds.push_back(fd);
        return fd;
    }
    bool Run(const std::function<bool()>& done, int timeoutMs = 5000) {
        return fwktest::RunUntil({&m_server}, done, timeoutMs);
    }
    static void SendAll(int fd, const std::string& bytes) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // The peer proves itself as a client of the box would.
    bool Hello(int fd) {
        return fwktest::RawHello(fd, m_port, "testClient", [this] { m_server.RunOnce(5); });
    }
    // True once the service has closed the connection; never waits.
    static bool Closed(int fd) {
        char bytes[4096];
        ssize_t got = 0;
        while ((got = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
        }
        return got == 0;
    }
    // Answers the next client that dials `listener` as something that cannot prove the
    // box's key would: a challenge, then a welcome whose proof is wrong. `fd` is the
    // accepted connection.
    void WelcomeWithoutTheKey(int listener, int& fd) {
        fd = -1;
        ASSERT_TRUE(Run([&] {
            fd = fd >= 0 ? fd : ::accept(listener, nullptr, nullptr);
            return fd >= 0;
        }));
        m_fds.push_back(fd);
        fwk::cMsg challenge("FWK::CHALLENGE");
        challenge.AssignObject(new fwk::s_data(fwk::cData(std::string(32, 'n'))));
        SendAll(fd, fwktest::Frame(challenge));
        fwk::cMsg hello;
        ASSERT_TRUE(fwktest::ReadFrame(fd, hello, [this] { m_server.RunOnce(5); }));
        fwk::cMsg welcome("FWK::WELCOME");
        welcome.AssignObject(new fwk::s_data(fwk::cData(std::string(32, 'w'))));
        SendAll(fd, fwktest::Frame(welcome));
    }

    const unsigned short m_port = fwktest::FreePort();
    fwk::cService m_server;
    cWatcher m_watcher{&m_server};
    std::vector<int> m_fds;
};

TEST_F(AccessPoint, APeerThatSaysNoHelloInTimeIsClosed) {
    fwk::cClock::Set(1767225600000LL);
    const int silent = Connect();
    const int named = Connect();
    ASSERT_TRUE(Hello(named));
    ASSERT_TRUE(Run([&] { return m_watcher.connects == 1; }));
    fwk::cClock::Advance(fwk::cChannel::kHelloTimeoutMs - 1);
    Run([] { return false; }, 50);
    EXPECT_FALSE(Closed(silent));
    fwk::cClock::Advance(1);
    EXPECT_TRUE(Run([&] { return Closed(silent); }));
    EXPECT_FALSE(Closed(named));
}

TEST_F(AccessPoint, ServesABoundedNumberOfPeers) {
    for (std::size_t i = 0; i < fwk::cChannel::kMaxPeers; ++i) {
        ASSERT_TRUE(Hello(Connect()));
    }
    ASSERT_TRUE(Run([&] { return m_watcher.connects == static_cast<int>(fwk::cChannel::kMaxPeers); }));
    const int refused = Connect();
    EXPECT_TRUE(Run([&] { return Closed(refused); }));

    // A place that comes free serves the next peer.
    ::close(m_fds.front());
    m_fds.erase(m_fds.begin());
    ASSERT_TRUE(Run([&] { return m_watcher.closes == 1; }));
    EXPECT_TRUE(Hello(Connect()));
    EXPECT_TRUE(Run([&] { return m_watcher.connects == static_cast<int>(fwk::cChannel::kMaxPeers) + 1; }));
}

TEST_F(AccessPoint, PeersThatNeverProvedThemselvesGiveUpTheirSlotsFirst) {
    std::vector<int> strangers;
    for (std::size_t i = 0; i < fwk::cChannel::kMaxPeers; ++i) {
        strangers.push_back(Connect());
        m_server.RunOnce(0);
    }
    // Every slot is held by a peer that says nothing; one of the box still gets in,
    // and the longest waiting stranger makes room for it.
    ASSERT_TRUE(Hello(Connect()));
    EXPECT_TRUE(Run([&] { return m_watcher.connects == 1; }));
    EXPECT_TRUE(Run([&] { return Closed(strangers.front()); }));
    EXPECT_FALSE(Closed(strangers.back()));
}

TEST_F(AccessPoint, APeerWithoutTheBoxsKeyGetsNothing) {
    const int fd = Connect();
    fwk::cMsg challenge;
    ASSERT_TRUE(fwktest::ReadFrame(fd, challenge, [this] { m_server.RunOnce(5); }));
    ASSERT_EQ(challenge.GetType(), "FWK::CHALLENGE");
    // A proof made with another key, then a request behind it.
    fwk::cMsg hello("FWK::HELLO");
    hello.AssignObject(new fwk::s_string("testClient"));
    hello.AssignSecurityContext(new fwk::s_data(fwk::cData(std::string(64, 'k'))));
    SendAll(fd, fwktest::Frame(hello) + fwktest::Frame(fwk::cMsg("TEST::ECHO-REQ")));
    // Told that it is refused, with nothing more, and closed.
    fwk::cMsg refusal;
    ASSERT_TRUE(fwktest::ReadFrame(fd, refusal, [this] { m_server.RunOnce(5); }));
    EXPECT_EQ(refusal.GetType(), "FWK::REFUSED");
    EXPECT_EQ(refusal.GetObject(), nullptr);
    EXPECT_TRUE(Run([&] { return Closed(fd); }));
    EXPECT_EQ(m_watcher.connects, 0);
}

TEST_F(AccessPoint, AServiceWithoutTheBoxsKeyIsNotTrusted) {
    // Something listening where a service should be that cannot prove the key.
    const unsigned short port = fwktest::FreePort();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    cTestClient client(&m_server, "testClient", port);
    client.Start();
    int fd = -1;
    WelcomeWithoutTheKey(listener, fd);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(Run([&] { return Closed(fd); }));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(client.received.empty());
    client.Stop();
    ::close(listener);
}

// A hello with a proof made with another key, as another box's process gives it.
fwk::cMsg HelloWithAnotherKey() {
    fwk::cMsg hello("FWK::HELLO");
    hello.AssignObject(new fwk::s_string("testClient"));
    hello.AssignSecurityContext(new fwk::s_data(fwk::cData(std::string(64, 'k'))));
    return hello;
}

// The traces of refused bus connections so far: "FWK" 044 (the first of a source in an
// interval) and 045 (how many followed).
std::vector<fwk::cTraceEntry> RefusedTraces(const fwktest::TraceCapture& capture) {
    std::vector<fwk::cTraceEntry> refused;
    for (const fwk::cTraceEntry& entry : capture.Entries()) {
        if (entry.module == "FWK" && (entry.id == "044" || entry.id == "045")) {
            refused.push_back(entry);
        }
    }
    return refused;
}

// One kind of refused bus connection: `refuse` makes one, and the traces name it with
// `reason` and `source` (`{port}` standing for the port of the test's peer).
class RefusedPeers;
struct Refusal {
    const char* name;
    std::function<void(RefusedPeers&)> refuse;
    std::string reason;
    std::string source;
};
void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class RefusedPeers : public AccessPoint, public testing::WithParamInterface<Refusal> {
public:
    // A peer of the service that answers its challenge with `frames`, closed by it.
    void PeerSays(const std::vector<std::string>& frames) {
        const int fd = Connect();
        fwk::cMsg challenge;
        ASSERT_TRUE(fwktest::ReadFrame(fd, challenge, [this] { m_server.RunOnce(5); }));
        for (const std::string& frame : frames) {
            SendAll(fd, frame);
        }
        ASSERT_TRUE(Run([&] { return Closed(fd); }));
    }
    // A client of the service's process dialling something that answers its hello
    // without the box's key, until the client gives up that connection.
    void ServiceWithAnotherKey() {
        if (m_listener < 0) {
            m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_otherPort);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(m_listener, 4), 0);
            m_fds.push_back(m_listener);
            m_client = std::make_unique<cTestClient>(&m_server, "testClient", m_otherPort);
        }
        m_client->Start();
        int fd = -1;
        WelcomeWithoutTheKey(m_listener, fd);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(Run([&] { return Closed(fd); }));
        // Its next try waits until the test makes it.
        m_client->Stop();
    }
    const unsigned short m_otherPort = fwktest::FreePort();

private:
    int m_listener = -1;
    std::unique_ptr<cTestClient> m_client;
};

TEST_P(RefusedPeers, AreTracedOncePerSourceAndIntervalWithTheirCount) {
    const Refusal& c = GetParam();
    std::string source = c.source;
    const std::size_t port = source.find("{port}");
    if (port != std::string::npos) {
        source.replace(port, 6, std::to_string(m_otherPort));
    }
    fwk::cClock::Set(1767225600000LL);
    fwktest::TraceCapture capture;
    for (int i = 0; i < 5; ++i) {
        c.refuse(*this);
    }
    std::vector<fwk::cTraceEntry> refused = RefusedTraces(capture);
    ASSERT_EQ(refused.size(), 1u) << "the first at once, the others counted";
    EXPECT_EQ(refused[0].text, "bus connection refused: " + c.reason);
    EXPECT_EQ(refused[0].detail, source);

    // The interval's end says how many followed, and the last reason.
    fwk::cClock::Advance(60000);
    ASSERT_TRUE(Run([&] { return RefusedTraces(capture).size() == 2; }));
    refused = RefusedTraces(capture);
    EXPECT_EQ(refused[1].text, "4 more bus connections refused in 60 s, the last: " + c.reason);
    EXPECT_EQ(refused[1].detail, source);

    // After a quiet interval the next one is traced at once again.
    fwk::cClock::Advance(60000);
    Run([] { return false; }, 50);
    EXPECT_EQ(RefusedTraces(capture).size(), 2u);
    c.refuse(*this);
    ASSERT_EQ(RefusedTraces(capture).size(), 3u);
    EXPECT_EQ(RefusedTraces(capture)[2].text, "bus connection refused: " + c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedPeers,
    testing::Values(
        Refusal{"APeerWithAnotherKey",
                [](RefusedPeers& test) { test.PeerSays({fwktest::Frame(HelloWithAnotherKey())}); },
                "hello with a wrong proof of the bus key from testClient", "from 127.0.0.1"},
        Refusal{"APeerOfTheOlderHello",
                [](RefusedPeers& test) { test.PeerSays({fwktest::HelloFrame("testClient")}); },
                "hello without proof of the bus key from testClient", "from 127.0.0.1"},
        Refusal{"AServiceWithAnotherKey", [](RefusedPeers& test) { test.ServiceWithAnotherKey(); },
                "the service did not prove the bus key", "to 127.0.0.1:{port}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each source has its own line, and the peers of the box are served beside them.
TEST_F(AccessPoint, EachSourceOfRefusedPeersHasItsOwnLine) {
    fwktest::TraceCapture capture;
    for (const char* from : {"127.0.0.1", "127.0.0.2", "127.0.0.2"}) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_fds.push_back(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ASSERT_EQ(::inet_pton(AF_INET, from, &address.sin_addr), 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        SendAll(fd, fwktest::Frame(HelloWithAnotherKey()));
        ASSERT_TRUE(Run([&] { return Closed(fd); }));
    }
    ASSERT_TRUE(Hello(Connect()));
    EXPECT_TRUE(Run([&] { return m_watcher.connects == 1; }));
    const std::vector<fwk::cTraceEntry> refused = RefusedTraces(capture);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].detail, "from 127.0.0.1");
    EXPECT_EQ(refused[1].detail, "from 127.0.0.2");
}

TEST_F(AccessPoint, AnUnfinishedFrameOfTheLargestSizeEndsWithItsConnection) {
    const int fd = Connect();
    ASSERT_TRUE(Hello(fd));
    // The longest frame the service's budget holds, then one byte less than it announces.
    const std::uint32_t length = fwk::cChannel::kFreeBytes + fwk::cChannel::kBufferBudget - 4;
    fwk::cSerializeBuffer head;
    head.WriteInt(length);
    std::string bytes(reinterpret_cast<const char*>(head.Data()), head.Size());
    bytes += std::string(length - 1, 'x');
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::size_t sent = 0;
    ASSERT_TRUE(Run([&] {
        const ssize_t done = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        sent += done > 0 ? static_cast<std::size_t>(done) : 0;
        return sent == bytes.size();
    }));
    ::shutdown(fd, SHUT_WR);
    EXPECT_TRUE(Run([&] { return m_watcher.closes == 1; }));
}

} // namespace
