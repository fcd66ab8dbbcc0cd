// The bus between processes: a client in this process, the peer service in
// another, talking over loopback.
#include "fwk/cChannel.h"
#include "fwk/cClock.h"
#include "fwk/cObject.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Records a copy of each message dispatched to the client, in order of arrival and with its
// connect and close messages, so tests can wait for a count and then look at an index. A reply
// that SendSync returns is not among them.
class cTestClient : public fwk::cServiceClient {
public:
    // The last two names are the message types the client receives when its connection opens and
    // when it closes.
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

// Carries no data: tests use only the address of such an object, as a value to recognise in the
// answer.
struct Tag : fwk::cObject {};

// Gives each test a peer process on a free port and a service in this process. No thread runs that
// service, so its clients make progress only while a test turns the loop, through RunUntil or
// RunOnce, or blocks in SendSync or WaitConnected.
class Bus : public testing::Test {
protected:
    void SetUp() override {
        // The first delay of the reconnect back-off, short enough for tests that wait for several
        // tries. The properties outlive the fixture, so TearDown has to remove it.
        fwk::fwkProperties().SetStringForKey("bus.reconnect-ms", "50");
        StartPeer();
    }
    void TearDown() override { fwk::fwkProperties().RemoveKey("bus.reconnect-ms"); }

    // Tests also call this after stopping the peer, to bring it back on the same port. A failed
    // assertion in here returns only from this helper, and the calling test goes on.
    void StartPeer() {
        m_peer = std::make_unique<fwktest::ChildProcess>(fwktest::BinDir() + "/fwk_bus_peer",
                                                         std::vector<std::string>{"-peer.sap", "127.0.0.1:" + std::to_string(m_port)});
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
    }

    // Turns the loop until the client holds `count` messages or 5 s pass.
    bool RunUntil(cTestClient& client, std::size_t count) {
        // The count covers everything received since the client was made, not since this call, so
        // a test asks for one more at each step.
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
    // Both requests are under way before an answer is read, so a tid, tag or payload given to the
    // wrong answer would show.
    for (int i = 0; i < 2; ++i) {
        fwk::cMsg request("TEST::ECHO-REQ");
        request.SetTid(tids[i]);
        request.SetTag(&tags[i]);
        request.AssignObject(new fwk::s_string("payload " + std::to_string(i)));
        EXPECT_GT(client.Send(request), 0);
    }
    // One connect message and two answers: the answer to request i is at index 1 + i.
    ASSERT_TRUE(RunUntil(client, 3));
    for (int i = 0; i < 2; ++i) {
        const fwk::cMsg& answer = client.received[1 + i];
        EXPECT_EQ(answer.GetType(), "TEST::ECHO-RES");
        EXPECT_EQ(answer.GetTid(), tids[i]);
        // The tag has been to another process and back and must still be the same address in this
        // one.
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
    // Even with a delay of 0 the peer answers from its timer, so this answer can come in while
    // SendSync below waits for the echo.
    slow.AssignObject(new fwk::s_basic_int<unsigned int>(0));
    client.Send(slow);

    fwk::cMsg request("TEST::ECHO-REQ");
    request.SetTid(fwk::s_uuid::Create());
    request.AssignObject(new fwk::s_string("sync"));
    fwk::cMsg reply;
    ASSERT_TRUE(client.SendSync(request, reply, 3000, "TEST::ECHO-RES"));
    EXPECT_EQ(reply.GetTid(), request.GetTid());
    EXPECT_EQ(reply.GetObject<fwk::s_string>()->str(), "sync");
    // Still just the connect message: the echo went to reply, and a slow answer that came in
    // meanwhile has not been dispatched.
    EXPECT_EQ(client.received.size(), 1u);

    // Turning the loop again delivers the answer that was held back.
    ASSERT_TRUE(RunUntil(client, 2));
    EXPECT_EQ(client.received[1].GetType(), "TEST::SLOW-RES");
}

TEST_F(Bus, SendSyncTimesOutAndFailsWhenNotConnected) {
    cTestClient client(&m_service, "testClient", m_port);
    fwk::cMsg early("TEST::ECHO-REQ");
    fwk::cMsg reply;
    // The client has not been started, so there is no connection: SendSync returns false and Send
    // a negative number.
    EXPECT_FALSE(client.SendSync(early, reply, 100, "TEST::ECHO-RES"));
    EXPECT_LT(client.Send(early), 0);

    client.Start();
    ASSERT_TRUE(RunUntil(client, 1));
    fwk::cMsg slow("TEST::SLOW-REQ");
    slow.SetTid(fwk::s_uuid::Create());
    // The peer answers after 1000 ms, far later than the 150 ms that SendSync waits below.
    slow.AssignObject(new fwk::s_basic_int<unsigned int>(1000));
    const long long started = fwk::cClock::SystemMonotonicMs();
    EXPECT_FALSE(client.SendSync(slow, reply, 150, "TEST::SLOW-RES"));
    // The bound is 10 ms below the wait, which leaves room for rounding in the timing.
    EXPECT_GE(fwk::cClock::SystemMonotonicMs() - started, 140);
    // A timeout gives up one answer, not the connection.
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(Bus, ClientReconnectsAfterTheServiceRestarts) {
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    ASSERT_TRUE(RunUntil(client, 1));
    // False on the first connection; the same call returns true below, after the second one.
    EXPECT_FALSE(client.IsReConnected());

    // Stop gives the negated signal number for a child that a signal ended, so -9 here.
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
    // From here the clock moves only by Advance, so each retry comes due exactly when the test
    // says so and the delays can be compared as exact numbers.
    fwk::cClock::Set(1772366400000);
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    std::vector<int> waits;
    for (int i = 0; i < 9; ++i) {
        if (i > 0) {
            // The try that is due now fails and the next one is planned.
            fwk::cClock::Advance(waits.back());
            // Lets the due try begin. Without this turn the condition below could already hold
            // with the old delay, and the same value would be recorded twice.
            m_service.RunOnce(0);
        }
        ASSERT_TRUE(fwktest::RunUntil({&m_service}, [&] { return client.RetryDelayMs() > 0; }));
        waits.push_back(client.RetryDelayMs());
    }
    // Each failure doubles the delay up to a limit of 5000: after 3200 the next would be 6400, so
    // it stays at 5000 from then on.
    EXPECT_EQ(waits, (std::vector<int>{50, 100, 200, 400, 800, 1600, 3200, 5000, 5000}));

    StartPeer();
    // Makes the last planned try due, now that the peer is listening again.
    fwk::cClock::Advance(5000);
    ASSERT_TRUE(RunUntil(client, 1));
    EXPECT_EQ(client.RetryDelayMs(), 0);
    fwk::cClock::Release();
    m_peer->Stop(SIGKILL, 5000);
    ASSERT_TRUE(fwktest::RunUntil({&m_service}, [&] { return client.RetryDelayMs() > 0; }));
    // The connection in between has reset the back-off, so the first delay is 50 again and not
    // 5000.
    EXPECT_EQ(client.RetryDelayMs(), 50);
}

// A caller that cannot go on without the service blocks the loop until the client is
// connected: through the next try of the back-off, the connection and the proof of
// both ends, the client's connect message handled on the way; a service that does
// not prove itself within the wait leaves it unconnected.
TEST_F(Bus, WaitConnectedBlocksUntilTheServiceIsReachedOrTheWaitEnds) {
    // The peer is up, but a client that was never started does not connect by waiting.
    cTestClient unstarted(&m_service, "testClient", m_port);
    EXPECT_FALSE(unstarted.WaitConnected(5000));

    ASSERT_EQ(m_peer->Stop(SIGKILL, 5000), -SIGKILL);
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    EXPECT_FALSE(client.WaitConnected(100));
    EXPECT_FALSE(client.IsConnected());

    StartPeer();
    ASSERT_TRUE(client.WaitConnected(5000));
    // Only WaitConnected has turned the loop since the peer came back, so the connect message was
    // dispatched inside that call.
    ASSERT_EQ(client.received.size(), 1u);
    EXPECT_EQ(client.received[0].GetType(), "TEST::ON-CONNECT");
    fwk::cMsg request("TEST::ECHO-REQ");
    request.SetTid(fwk::s_uuid::Create());
    fwk::cMsg reply;
    EXPECT_TRUE(client.SendSync(request, reply, 3000, "TEST::ECHO-RES"));
    // A client that is already connected needs no time, so even a wait of 0 succeeds.
    EXPECT_TRUE(client.WaitConnected(0));

    // A service that takes the connection but proves nothing yet.
    ASSERT_EQ(::kill(m_peer->Pid(), SIGSTOP), 0);
    cTestClient other(&m_service, "testClient", m_port);
    other.Start();
    const long long started = fwk::cClock::SystemMonotonicMs();
    EXPECT_FALSE(other.WaitConnected(300));
    EXPECT_GE(fwk::cClock::SystemMonotonicMs() - started, 290);
    EXPECT_FALSE(other.IsConnected());
    ASSERT_EQ(::kill(m_peer->Pid(), SIGCONT), 0);
    // The same client gets through once the peer runs again, so the wait that ended early did no
    // lasting harm.
    EXPECT_TRUE(other.WaitConnected(5000));

    // A wait tries at once, whatever the back-off has planned.
    fwk::fwkProperties().SetStringForKey("bus.reconnect-ms", "60000");
    ASSERT_EQ(m_peer->Stop(SIGKILL, 5000), -SIGKILL);
    cTestClient patient(&m_service, "testClient", m_port);
    patient.Start();
    // The first try has to fail before the peer returns; otherwise that ordinary try could connect
    // and the test would show nothing about the wait.
    ASSERT_TRUE(fwktest::RunUntil({&m_service}, [&] { return patient.RetryDelayMs() > 0; }));
    StartPeer();
    EXPECT_TRUE(patient.WaitConnected(5000));
}

TEST_F(Bus, ClientOfAnotherNameIsNotServed) {
    cTestClient stranger(&m_service, "otherClient", m_port);
    stranger.Start();
    // The peer accepts the connection under this name too. It checks the name for each message:
    // its sink declines the request, and the service's default handler then sends the refusal.
    ASSERT_TRUE(RunUntil(stranger, 1));
    fwk::cMsg request("TEST::ECHO-REQ");
    request.SetTid(fwk::s_uuid::Create());
    fwk::cMsg reply;
    // Either of the two answer names ends the wait, so the type of the reply has to be checked
    // afterwards.
    ASSERT_TRUE(stranger.SendSync(request, reply, 3000, "TEST::ECHO-RES", "TEST::REFUSED-RES"));
    EXPECT_EQ(reply.GetType(), "TEST::REFUSED-RES");
}

// A client whose bus key is not its service's learns that the service refused it, not
// that it is away; a client of a service that is away, or of one with its key, is not
// refused.
TEST_F(Bus, AClientOfAnotherKeyIsToldThatItWasRefused) {
    // Declared before the process that uses a key file in it, so the directory is removed only
    // after that process object is gone.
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
    // One wait covers three outcomes: refused by a peer with another key, planning a retry because
    // nobody listens, and connected.
    ASSERT_TRUE(fwktest::RunUntil({&m_service}, [&] {
        return refused.IsRefused() && away.RetryDelayMs() > 0 && served.IsConnected();
    }));
    EXPECT_FALSE(refused.IsConnected());
    // A refused client gets no connect message, and no close message either.
    EXPECT_TRUE(refused.received.empty());
    EXPECT_FALSE(away.IsRefused());
    EXPECT_FALSE(served.IsRefused());
    // It tries again, and is refused again.
    const std::size_t before = refused.received.size();
    // The first delay is 50, so 100 or more means that at least a second try has failed.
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
    // The peer adds 64 to the tag and sends that back. The answer still reaches its caller, but
    // the client does not recognise the tag and gives null instead of a pointer made from foreign
    // bytes.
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
    // The peer's list has one element more than its count field can hold. The answer is sent all
    // the same, with its tid and an error text but no payload, so the caller does not have to wait
    // for the timeout.
    ASSERT_TRUE(client.SendSync(request, reply, 3000, "TEST::UNWRITABLE-RES"));
    EXPECT_EQ(reply.GetTid(), request.GetTid());
    EXPECT_EQ(reply.GetObject(), nullptr);
    EXPECT_EQ(reply.GetErrorText(), fwk::cChannel::kPayloadNotWritten);
}

// True once the peer has closed the connection, whatever it sent before (a service
// opens with its challenge).
bool ClosedByPeer(int fd) {
    // Limits each recv and not the loop as a whole. After 5 s without data recv returns -1, and
    // the function returns false.
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char bytes[4096];
    ssize_t got = 0;
    // Bytes that came before the close, such as the challenge, have to be read away first, because
    // recv returns 0 only after them.
    while ((got = ::recv(fd, bytes, sizeof bytes, 0)) > 0) {
    }
    return got == 0;
}

TEST_F(Bus, BadFramesCloseOnlyTheirOwnChannel) {
    cTestClient client(&m_service, "testClient", m_port);
    client.Start();
    ASSERT_TRUE(RunUntil(client, 1));

    // A frame starts with its length in four bytes, lowest first and not counting themselves: 05
    // 00 00 00 announces the 5 bytes of "junk!", and 01 10 00 00 announces 4097. The sizes are
    // given to std::string because it would otherwise stop at the first zero byte.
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
        // The first and fourth frames consist of a length alone, so for them the peer has to close
        // on the announced size without waiting for the content.
        EXPECT_TRUE(ClosedByPeer(fd));
        ::close(fd);
    }
    // This client connected before the bad frames were sent, and its channel must still work after
    // them.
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
    // Init("server") takes its address from this property. It is set only around the call because
    // the properties are shared by the whole process.
    fwk::fwkProperties().SetStringForKey("server.sap", "127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(server.Init("server", 0));
    fwk::fwkProperties().RemoveKey("server.sap");

    struct Keeper : fwk::cMessageSink {
        explicit Keeper(fwk::cService* s) : cMessageSink(s, "keeper") { s->RegisterMessageSink(this); }
        bool ProcessMsg(fwk::cMsg& msg) override {
            if (msg == "SOCKET::CONNECT") {
                kept = msg.GetChannel();
                // Takes a reference of its own, so the channel object outlives its connection and
                // can be tested after the close. The Release at the end of the test gives it back.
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
        // At the end of this block the client is destroyed first and then its service, which ends
        // the connection from the client's side.
        fwk::cService clientSide;
        cTestClient client(&clientSide, "testClient", port);
        client.Start();
        // Both ends live in this one thread, so both loops must be turned, or the exchange of
        // challenge, hello and welcome would stall.
        fwktest::RunUntil({&clientSide, &server}, [&] { return !client.received.empty() && keeper.kept != nullptr; });
        ASSERT_NE(keeper.kept, nullptr);
        EXPECT_EQ(keeper.kept->GetClientName(), "testClient");
        EXPECT_EQ(keeper.kept->PeerInfo().at("type"), "testClient");
    }
    fwktest::RunUntil({&server}, [&] { return keeper.closed; });
    ASSERT_TRUE(keeper.closed);
    fwk::cMsg late("TEST::LATE");
    EXPECT_FALSE(keeper.kept->IsOpen());
    // The object is still valid, but its connection is gone, so Send reports failure with a
    // negative number.
    EXPECT_LT(keeper.kept->Send(late), 0);
    keeper.kept->Release();
}

TEST_F(Bus, AServiceEndingWithOpenChannelsTellsNoOne) {
    // Adds just the default entry, so a connect and a close would both be counted. The counter
    // lives outside the object, because the test reads it after the service has been destroyed.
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
    // A close handed over during destruction would have made this 2.
    EXPECT_EQ(calls, 1);
}

} // namespace
