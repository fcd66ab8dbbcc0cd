// A service's access point in this process with raw peers, as broken or hostile
// processes connect, and clients of it that dial something without the box's key.
#include "fwk/cChannel.h"
#include "fwk/cClock.h"
#include "fwk/cMessageSink.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TraceCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A raw listener on 127.0.0.1:port, for something that stands where a service should be;
// -1 when it cannot listen there.
int LoopbackListener(unsigned short port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0) {
        if (listener >= 0) {
            ::close(listener);
        }
        return -1;
    }
    return listener;
}

using fwktest::RecordingClient;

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
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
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
    ASSERT_TRUE(
        Run([&] { return m_watcher.connects == static_cast<int>(fwk::cChannel::kMaxPeers); }));
    const int refused = Connect();
    EXPECT_TRUE(Run([&] { return Closed(refused); }));

    // A place that comes free serves the next peer.
    ::close(m_fds.front());
    m_fds.erase(m_fds.begin());
    ASSERT_TRUE(Run([&] { return m_watcher.closes == 1; }));
    EXPECT_TRUE(Hello(Connect()));
    EXPECT_TRUE(
        Run([&] { return m_watcher.connects == static_cast<int>(fwk::cChannel::kMaxPeers) + 1; }));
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
    const int listener = LoopbackListener(port);
    ASSERT_GE(listener, 0);
    RecordingClient client(&m_server, "testClient", port);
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
            m_listener = LoopbackListener(m_otherPort);
            ASSERT_GE(m_listener, 0);
            m_fds.push_back(m_listener);
            m_client = std::make_unique<RecordingClient>(&m_server, "testClient", m_otherPort);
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
    std::unique_ptr<RecordingClient> m_client;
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
