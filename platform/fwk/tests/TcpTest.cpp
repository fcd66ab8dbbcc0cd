// Plain TCP sockets and the listening socket in one loop, on loopback.
#include "fwk/cMessageSink.h"
#include "fwk/cService.h"
#include "fwk/cTcpServer.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the events of its sockets; echoes what it reads when asked to.
class cPeer : public fwk::cMessageSink {
public:
    // The same class serves both ends of a connection. The server side is made with echo on and
    // the client side with it off, otherwise the two would send the same bytes back and forth
    // endlessly.
    cPeer(fwk::cService* service, bool echo) : fwk::cMessageSink(service, "peer"), m_echo(echo) {}
    // Turns each message into one line, its type followed by a space and the payload if there is
    // one, so the tests can compare plain strings. Four bytes arriving as "ping" become
    // "SOCKET::READ ping".
    bool ProcessMsg(fwk::cMsg& msg) override {
        auto* socket = dynamic_cast<fwk::cTcpSocket*>(msg.GetChannel());
        std::string line = msg.GetType();
        if (auto* bytes = msg.GetObject<fwk::s_data>()) {
            line += " " + bytes->GetData().ToByteString();
            if (m_echo) {
                socket->Write(bytes->GetData());
            }
        }
        if (auto* text = msg.GetObject<fwk::s_string>()) {
            line += " " + text->str();
        }
        if (msg == "SOCKET::ACCEPT") {
            // Makes this peer the sink of the new connection, so that its later events are
            // recorded in the same list as the accept.
            socket->SetSink(this);
            accepted.push_back(socket);
        }
        events.push_back(line);
        return true;
    }
    // Matches whole lines. "SOCKET::READ ping" is thus counted when the four bytes arrive in one
    // read, and a type alone does not match a line with a payload.
    int Count(const std::string& line) const {
        int count = 0;
        for (const std::string& event : events) {
            count += event == line ? 1 : 0;
        }
        return count;
    }

    std::vector<std::string> events;
    std::vector<fwk::cTcpSocket*> accepted; // borrowed: the server holds them

private:
    bool m_echo;
};

// Runs a listening server and its clients on one service loop in a single thread. Nothing arrives
// by itself: a test starts an action and then calls Run until the expected events have been
// recorded.
class Tcp : public testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The real
        // port is known once Listen has succeeded, hence the order of the next steps.
        server = new fwk::cTcpServer<fwk::cTcpSocket>(&service, fwk::s_socket_addr("127.0.0.1", 0), &serverSide);
        ASSERT_EQ(server->Listen(), 0);
        address = fwk::s_socket_addr("127.0.0.1", server->GetLocalAddress().GetPort());
    }
    // Closes the clients and gives up the references the fixture got from new, then does the same
    // for the server's reference. This happens while the service and both sinks still exist.
    void TearDown() override {
        for (fwk::cTcpSocket* socket : clients) {
            socket->Close();
            socket->Release();
        }
        server->Release();
    }
    fwk::cTcpSocket* Client() {
        auto* socket = new fwk::cTcpSocket(&service, &clientSide);
        // Recorded before opening and connecting, so TearDown releases the socket even when one of
        // those steps fails.
        clients.push_back(socket);
        EXPECT_TRUE(socket->Open());
        // A true result means the attempt has started; the connection is up after the loop has
        // run, as the tests wait for IsConnected or an event.
        EXPECT_TRUE(socket->Connect(address));
        return socket;
    }
    // Returns false if the condition is still unmet when the limit given to RunUntil is reached,
    // so a missing event fails the test rather than hanging it.
    bool Run(const std::function<bool()>& done) { return fwktest::RunUntil({&service}, done, 10000); }

    // Declared before the sinks and the address of the server because they are built with a
    // pointer to it; members are destroyed in reverse, so it outlives the sinks.
    fwk::cService service;
    cPeer serverSide{&service, true};
    cPeer clientSide{&service, false};
    fwk::cTcpServer<fwk::cTcpSocket>* server = nullptr;
    fwk::s_socket_addr address;
    std::vector<fwk::cTcpSocket*> clients;
};

TEST_F(Tcp, BytesTravelBothWaysAndACloseIsTold) {
    fwk::cTcpSocket* client = Client();
    // Both ends must be ready: the client can be connected before the server has taken the
    // connection from its backlog.
    ASSERT_TRUE(Run([&] { return client->IsConnected() && !serverSide.accepted.empty(); }));
    EXPECT_EQ(clientSide.events, std::vector<std::string>{"SOCKET::CONNECT"});
    EXPECT_EQ(serverSide.events, (std::vector<std::string>{"SOCKET::ACCEPT", "SOCKET::CONNECT"}));
    EXPECT_EQ(serverSide.accepted[0]->GetServer(), server);
    EXPECT_EQ(client->Write("ping", 4), 4);
    ASSERT_TRUE(Run([&] { return clientSide.Count("SOCKET::READ ping") == 1; }));
    client->Close();
    ASSERT_TRUE(Run([&] { return serverSide.Count("SOCKET::CLOSE") == 1; }));
    // The server drops a connection once it is closed. The pointer recorded in accepted was
    // borrowed from it and is not used after this point.
    EXPECT_TRUE(server->GetSockets().empty());
    // Writing to a closed socket takes no bytes and reports 0, in contrast to the negative result
    // of a failed write.
    EXPECT_EQ(client->Write("late", 4), 0);
}

TEST_F(Tcp, ConnectionsBeyondTheCapAreClosedAtOnce) {
    // One after another: the listen backlog is small.
    for (std::size_t i = 1; i <= fwk::cTcpServerBase::kMaxSockets; ++i) {
        Client();
        ASSERT_TRUE(Run([&] { return serverSide.accepted.size() == i; }));
    }
    Client();
    // The system completes the connection before the server decides on it, so the surplus client
    // learns of the refusal as a close and not as a failed connect.
    ASSERT_TRUE(Run([&] { return clientSide.Count("SOCKET::CLOSE") == 1; }));
    // The surplus connection was not announced to the owner as accepted either.
    EXPECT_EQ(serverSide.accepted.size(), fwk::cTcpServerBase::kMaxSockets);
    EXPECT_EQ(server->GetSockets().size(), fwk::cTcpServerBase::kMaxSockets);
}

TEST_F(Tcp, OneSourceHoldsOnlyItsBoundAndTheOwnerIsToldOfEachRefusal) {
    std::vector<std::string> refused;
    server->SetMaxPerSource(2);
    server->SetRefusedHandler([&](const fwk::s_socket_addr& remote, const std::string& reason) {
        refused.push_back(remote.GetAddress() + " " + reason);
    });
    for (std::size_t i = 1; i <= 2; ++i) {
        Client();
        ASSERT_TRUE(Run([&] { return serverSide.accepted.size() == i; }));
    }
    // Connected plain sockets have proven what they can: none gives its slot up.
    Client();
    // The third client comes from the same loopback address as the first two and exceeds the bound
    // of 2. Its close is what the client sees; the refused handler is how the owner learns the
    // address and the reason.
    ASSERT_TRUE(Run([&] { return clientSide.Count("SOCKET::CLOSE") == 1; }));
    EXPECT_EQ(server->GetSockets().size(), 2u);
    EXPECT_EQ(refused, std::vector<std::string>{"127.0.0.1 too many connections from 127.0.0.1"});
}

// A TLS layer whose handshake never ends: its sockets stay pending.
class cStalledTls : public fwk::cTlsSession {
public:
    static fwk::cTlsSession* Make(int, bool, const Params&, std::string&) {
        return new cStalledTls();
    }
    void SetProtocol(fwk::ITlsProtocol*) override {}
    // Together with WantsWrite and HasPending being false, this answer gives the socket no step
    // that could complete the handshake, so the connection stays pending for the whole test.
    long Handshake(std::string&) override { return kWouldBlock; }
    long Read(void*, std::size_t, std::string&) override { return kWouldBlock; }
    long Write(const void*, std::size_t, std::string&) override { return kWouldBlock; }
    bool WantsWrite() const override { return false; }
    bool HasPending() const override { return false; }
    void Bye() override {}
};

// Who gives up a slot to a new connection when there is none.
struct SlotCase {
    const char* name;
    bool pending; // the connections stay in their handshake; else they are up
    // Zero sets no bound: cases with 0 let a single source hold 60 connections.
    std::size_t maxPerSource;
    // Pairs of source address and number of connections. The order decides which connections are
    // oldest and so what the rule may pick.
    std::vector<std::pair<std::string, std::size_t>> before; // in the order they come
    std::string newcomer;
    // The owner, when asked, ends the newest connection (of the source, when it is told one).
    bool ownerFrees;
    // What the owner is asked ("source ofSource"); none: it is not asked.
    std::optional<std::string> asked;
    // Whether the newcomer has a slot (else it is refused), and the connections per
    // source once it is decided.
    bool taken;
    // Compared with a map built from the server's remaining sockets, so a source without
    // connections must be absent and not listed as 0.
    std::map<std::string, std::size_t> after;
};

// Lets the test framework print a failing case by its name instead of as raw bytes.
void PrintTo(const SlotCase& c, std::ostream* out) {
    *out << c.name;
}

// Fills the server exactly to its cap, the first source being the older one. With the cap of 64
// that the expected numbers imply, Fill with a count of 4 gives 4 and 60 connections.
std::vector<std::pair<std::string, std::size_t>> Fill(const std::string& first, std::size_t count,
                                                      const std::string& rest) {
    return {{first, count}, {rest, fwk::cTcpServerBase::kMaxSockets - count}};
}

// Covers two reasons for having no slot, the overall cap and the bound per source, with pending
// and established connections. In the first case the 60 of one source become 59 although the other
// source's 4 are older. In the second there are just 8 connections, but the newcomer's source is
// at its bound of 4, so it replaces one of its own and stays at 4.
const SlotCase kSlots[] = {
    // Not the oldest overall: one source flooding with handshakes costs only itself.
    {"APendingOneOfTheSourceHoldingTheMost", true, 0, Fill("127.0.0.3", 4, "127.0.0.2"),
     "127.0.0.4", false, std::nullopt, true,
     {{"127.0.0.2", 59}, {"127.0.0.3", 4}, {"127.0.0.4", 1}}},
    {"APendingOneOfItsOwnSourceAtItsBound", true, 4, {{"127.0.0.3", 4}, {"127.0.0.2", 4}},
     "127.0.0.3", false, std::nullopt, true, {{"127.0.0.2", 4}, {"127.0.0.3", 4}}},
    {"AnEstablishedOneTheOwnerEnds", false, 0, Fill("127.0.0.3", 4, "127.0.0.2"), "127.0.0.4",
     true, "127.0.0.4 0", true, {{"127.0.0.2", 59}, {"127.0.0.3", 4}, {"127.0.0.4", 1}}},
    {"NoneWhenTheOwnerEndsNone", false, 0, Fill("127.0.0.3", 4, "127.0.0.2"), "127.0.0.4", false,
     "127.0.0.4 0", false, {{"127.0.0.2", 60}, {"127.0.0.3", 4}}},
    {"OneOfItsOwnSourceTheOwnerEnds", false, 2, {{"127.0.0.2", 2}, {"127.0.0.3", 1}}, "127.0.0.2",
     true, "127.0.0.2 1", true, {{"127.0.0.2", 2}, {"127.0.0.3", 1}}},
};

class Slots : public Tcp, public testing::WithParamInterface<SlotCase> {};

TEST_P(Slots, GoToTheNewcomerByTheRule) {
    const SlotCase& c = GetParam();
    // Must be set before the first connection, since it makes the accepted sockets start with a
    // handshake that does not finish. Without it they are plain sockets and count as established.
    if (c.pending) {
        fwk::cTlsSession::Params params;
        params.factory = &cStalledTls::Make;
        server->SetTlsParams(params);
    }
    server->SetMaxPerSource(c.maxPerSource);
    std::vector<std::string> asked;
    // Plays the owner: records what it was asked and, if the case says so, gives up one
    // connection. The handlers refer to locals of the test, so the loop may run only while the
    // body is active.
    server->SetReclaimHandler([&](const std::string& source, bool ofSource) {
        asked.push_back(source + " " + (ofSource ? "1" : "0"));
        fwk::cTcpSocket* last = nullptr;
        for (fwk::cTcpSocket* socket : server->GetSockets()) {
            if (!ofSource || socket->GetRemoteAddress().GetAddress() == source) {
                // Keeps overwriting the candidate, so the last match wins. New sockets are at the
                // end of the server's list, which makes this the newest one.
                last = socket;
            }
        }
        if (c.ownerFrees && last != nullptr) {
            // Done after the loop, so that ending a connection cannot change the list while it is
            // being walked.
            last->Reclaim();
        }
    });
    std::vector<std::string> refused;
    server->SetRefusedHandler([&](const fwk::s_socket_addr& remote, const std::string&) {
        refused.push_back(remote.GetAddress());
    });
    std::vector<int> peers;
    const auto connect = [&](const std::string& source) {
        // Binds each raw connection to a chosen loopback address, which lets one machine appear as
        // several sources.
        const int fd = fwktest::RawConnect(address.GetPort(), source);
        ASSERT_GE(fd, 0) << source;
        peers.push_back(fd);
    };
    // One after another: the listen backlog is small.
    for (const auto& [source, count] : c.before) {
        for (std::size_t i = 0; i < count; ++i) {
            // The count is taken before connecting and must then grow. Counting accept events also
            // works for pending connections, which have no connect event yet.
            const int accepted = serverSide.Count("SOCKET::ACCEPT");
            connect(source);
            ASSERT_TRUE(Run([&] { return serverSide.Count("SOCKET::ACCEPT") > accepted; }));
        }
    }
    const int accepted = serverSide.Count("SOCKET::ACCEPT");
    connect(c.newcomer);
    // Ends on either outcome, accepted or refused, so a wrong decision shows in the comparisons
    // below instead of as a timeout.
    ASSERT_TRUE(
        Run([&] { return serverSide.Count("SOCKET::ACCEPT") > accepted || !refused.empty(); }));
    std::map<std::string, std::size_t> after;
    for (const fwk::cTcpSocket* socket : server->GetSockets()) {
        ++after[socket->GetRemoteAddress().GetAddress()];
    }
    EXPECT_EQ(after, c.after);
    // An empty optional expects that the owner was not asked at all, for instance when a pending
    // connection could be dropped without it.
    EXPECT_EQ(asked, c.asked ? std::vector<std::string>{*c.asked} : std::vector<std::string>{});
    EXPECT_EQ(refused, c.taken ? std::vector<std::string>{} : std::vector<std::string>{c.newcomer});
    if (c.taken) {
        EXPECT_EQ(server->GetSockets().back()->GetRemoteAddress().GetAddress(), c.newcomer);
    }
    for (int fd : peers) {
        ::close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(Tcp, Slots, testing::ValuesIn(kSlots));

TEST_F(Tcp, APeerThatDoesNotReadFailsTheSocketInsteadOfGrowingItsQueue) {
    // A raw peer with a small receive buffer that never reads.
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    // The small buffer is set before connecting, so little data can leave the server and the rest
    // piles up in the socket's own queue.
    const int small = 4096;
    ::setsockopt(raw, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(address.GetPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(Run([&] { return serverSide.Count("SOCKET::CONNECT") == 1; }));
    fwk::cTcpSocket* accepted = serverSide.accepted[0];
    const std::string chunk(1024 * 1024, 'x');
    int result = 0;
    // Offers at most 32 MiB and stops at the first negative result. The loop does not run the
    // service, so the failure must come from the write call itself.
    for (int i = 0; i < 32 && result >= 0; ++i) {
        result = accepted->Write(chunk.data(), chunk.size());
    }
    EXPECT_LT(result, 0);
    // Told in a later turn, never inside the writer's own call.
    EXPECT_EQ(serverSide.Count("SOCKET::ERROR peer does not read"), 0);
    ASSERT_TRUE(Run([&] { return serverSide.Count("SOCKET::ERROR peer does not read") == 1; }));
    EXPECT_TRUE(server->GetSockets().empty());
    ::close(raw);
}

TEST_F(Tcp, ARefusedConnectIsAnError) {
    const unsigned short closed = fwktest::FreePort();
    auto* socket = new fwk::cTcpSocket(&service, &clientSide);
    clients.push_back(socket);
    ASSERT_TRUE(socket->Open());
    EXPECT_FALSE(socket->Connect(fwk::s_socket_addr("0.0.0.0", closed)));
    ASSERT_TRUE(socket->Connect(fwk::s_socket_addr("127.0.0.1", closed)));
    ASSERT_TRUE(Run([&] { return !clientSide.events.empty(); }));
    // One single event also shows that the address turned down directly caused none.
    EXPECT_EQ(clientSide.events, std::vector<std::string>{"SOCKET::ERROR connect failed: Connection refused"});
}

// A failed listen says which step failed and why; one that succeeds later says nothing.
TEST_F(Tcp, ListenFailsOnAnAddressInUseAndOnAnUnknownHost) {
    fwk::cTcpServer<fwk::cTcpSocket> second(&service, address, &serverSide);
    EXPECT_NE(second.Listen(), 0);
    EXPECT_EQ(second.ListenError(), "bind: Address already in use");
    fwk::cTcpServer<fwk::cTcpSocket> nowhere(&service, fwk::s_socket_addr("no.such.host", 0), &serverSide);
    EXPECT_NE(nowhere.Listen(), 0);
    EXPECT_FALSE(nowhere.IsListening());
    EXPECT_EQ(nowhere.ListenError(), "address 'no.such.host' is no IPv4 address");

    // Once the port is free, the same server listens.
    server->Close();
    // The same object can try again after a failure, and success clears the stored error text.
    EXPECT_EQ(second.Listen(), 0);
    EXPECT_EQ(second.ListenError(), "");
}

} // namespace
