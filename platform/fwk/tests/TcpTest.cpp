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

#include <string>
#include <vector>

namespace {

// Records the events of its sockets; echoes what it reads when asked to.
class cPeer : public fwk::cMessageSink {
public:
    cPeer(fwk::cService* service, bool echo) : fwk::cMessageSink(service, "peer"), m_echo(echo) {}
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
            socket->SetSink(this);
            accepted.push_back(socket);
        }
        events.push_back(line);
        return true;
    }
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

class Tcp : public testing::Test {
protected:
    void SetUp() override {
        server = new fwk::cTcpServer<fwk::cTcpSocket>(&service, fwk::s_socket_addr("127.0.0.1", 0), &serverSide);
        ASSERT_EQ(server->Listen(), 0);
        address = fwk::s_socket_addr("127.0.0.1", server->GetLocalAddress().GetPort());
    }
    void TearDown() override {
        for (fwk::cTcpSocket* socket : clients) {
            socket->Close();
            socket->Release();
        }
        server->Release();
    }
    fwk::cTcpSocket* Client() {
        auto* socket = new fwk::cTcpSocket(&service, &clientSide);
        clients.push_back(socket);
        EXPECT_TRUE(socket->Open());
        EXPECT_TRUE(socket->Connect(address));
        return socket;
    }
    bool Run(const std::function<bool()>& done) { return fwktest::RunUntil({&service}, done, 10000); }

    fwk::cService service;
    cPeer serverSide{&service, true};
    cPeer clientSide{&service, false};
    fwk::cTcpServer<fwk::cTcpSocket>* server = nullptr;
    fwk::s_socket_addr address;
    std::vector<fwk::cTcpSocket*> clients;
};

TEST_F(Tcp, BytesTravelBothWaysAndACloseIsTold) {
    fwk::cTcpSocket* client = Client();
    ASSERT_TRUE(Run([&] { return client->IsConnected() && !serverSide.accepted.empty(); }));
    EXPECT_EQ(clientSide.events, std::vector<std::string>{"SOCKET::CONNECT"});
    EXPECT_EQ(serverSide.events, (std::vector<std::string>{"SOCKET::ACCEPT", "SOCKET::CONNECT"}));
    EXPECT_EQ(serverSide.accepted[0]->GetServer(), server);
    EXPECT_EQ(client->Write("ping", 4), 4);
    ASSERT_TRUE(Run([&] { return clientSide.Count("SOCKET::READ ping") == 1; }));
    client->Close();
    ASSERT_TRUE(Run([&] { return serverSide.Count("SOCKET::CLOSE") == 1; }));
    EXPECT_TRUE(server->GetSockets().empty());
    EXPECT_EQ(client->Write("late", 4), 0);
}

TEST_F(Tcp, ConnectionsBeyondTheCapAreClosedAtOnce) {
    // One after another: the listen backlog is small.
    for (std::size_t i = 1; i <= fwk::cTcpServerBase::kMaxSockets; ++i) {
        Client();
        ASSERT_TRUE(Run([&] { return serverSide.accepted.size() == i; }));
    }
    Client();
    ASSERT_TRUE(Run([&] { return clientSide.Count("SOCKET::CLOSE") == 1; }));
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
    ASSERT_TRUE(Run([&] { return clientSide.Count("SOCKET::CLOSE") == 1; }));
    EXPECT_EQ(server->GetSockets().size(), 2u);
    EXPECT_EQ(refused, std::vector<std::string>{"127.0.0.1 too many connections from 127.0.0.1"});
}

TEST_F(Tcp, APeerThatDoesNotReadFailsTheSocketInsteadOfGrowingItsQueue) {
    // A raw peer with a small receive buffer that never reads.
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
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
    EXPECT_EQ(second.Listen(), 0);
    EXPECT_EQ(second.ListenError(), "");
}

} // namespace
