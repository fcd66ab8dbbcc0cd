// A TLS server of the framework on loopback, with an HTTP tier behind each
// connection, talked to by real clients (curl, gnutls-cli, openssl s_client). The
// certificates are made when the test runs; the server's key is used only through
// ITlsProtocol::SignHash.
#include "fwk/ITlsProtocol.h"
#include "fwk/cClock.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cMessageSink.h"
#include "fwk/cService.h"
#include "fwk/cTcpServer.h"
#include "fwk/s_data.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "fwktest/TestPki.h"
#include "wirekit/IHttpTierProtocol.h"
#include "wirekit/cHttpBase.h"
#include "wirekit/cHttpTier.h"
#include "wirekit/cTlsSessionSM.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The clients and tools come from the system's packages.
std::unique_ptr<fwktest::ChildProcess> Start(const std::vector<std::string>& arguments) {
    // The first argument is the program's bare name and must be there; the rest are passed on as
    // its own arguments.
    return std::make_unique<fwktest::ChildProcess>(
        "/usr/bin/" + arguments[0], std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

// A test CA, the server's and a client's key and certificate, and a client of another CA.
struct Pki : fwktest::TestPki {
    // The CAs come first because each leaf is signed by one of them. The tests pick up the results
    // as files, such as client.pem and client.key.
    explicit Pki(const fwktest::TempDir& dir) : fwktest::TestPki(dir) {
        MakeCa("ca");
        MakeCa("otherca");
        MakeLeaf("server", "ca");
        MakeLeaf("client", "ca");
        MakeLeaf("stranger", "otherca");
    }
};

// Stands in for the crypto service: signs with the server's key file and verifies
// a peer's chain against the test CA.
using cKeys = fwktest::TestKeys;

// A connection's owner, as the HAN session will be: the socket's sink, its TLS
// protocol and the owner of an HTTP tier that answers every request with "hello".
class cSession : public fwk::cMessageSink, public fwk::ITlsProtocol, public IHttpTierProtocol {
public:
    // Keys and log are held by reference, so the test must keep both alive longer than the
    // session.
    cSession(fwk::cService* service, const cKeys& keys, std::vector<std::string>& log)
        : fwk::cMessageSink(service, "session"), m_keys(keys), m_log(log), m_tier(this) {}
    ~cSession() override { Drop(); }

    // The socket arrives as the channel of the accept message. It gets a reference of its own
    // here, which Drop gives back, and from then on reports to this session instead of the
    // server's service.
    void Adopt(fwk::cMsg& accept) {
        m_socket = dynamic_cast<fwk::cTcpSocket*>(accept.GetChannel());
        m_socket->AddRef();
        m_socket->SetSink(this);
        m_socket->SetTlsProtocol(this);
    }
    // A socket of our own to `remote`: under TLS with `params`, else plain TCP.
    void Connect(const fwk::s_socket_addr& remote, const fwk::cTlsSession::Params* params) {
        // No AddRef here: the reference that comes with new is the one Drop releases.
        m_socket = new fwk::cTcpSocket(GetService(), this);
        if (params != nullptr) {
            m_socket->SetTlsParams(*params);
        }
        // Set before Connect, because the connect message reads it to start the tier in the right
        // role.
        m_clientRole = true;
        m_socket->Open();
        m_socket->Connect(remote);
    }
    cHttpTier& Tier() { return m_tier; }

    bool ProcessMsg(fwk::cMsg& msg) override {
        // Plain sockets keep the framework's names; TLS sockets here use the HAN ones.
        std::string name = msg.GetType();
        // Removing the 4 characters of "TLS-" lets one chain of comparisons serve both kinds of
        // socket.
        if (name.compare(0, 4, "TLS-") == 0) {
            name = name.substr(4);
        }
        if (name == "SOCKET::CONNECT") {
            // Under TLS this comes only after a finished handshake, so the tests read a missing
            // "connect" in the log as a handshake that failed. The tier starts here too, so no
            // HTTP goes out before.
            m_log.push_back("connect");
            m_tier.Start(false, m_clientRole);
        } else if (name == "SOCKET::READ") {
            m_tier.RawIn(msg.GetObject<fwk::s_data>()->GetData());
        } else if (name == "SOCKET::CLOSE" || name == "SOCKET::ERROR" || name == "SOCKET::RELEASE") {
            // Some of these messages carry no text. The log keeps the full type with its "TLS-",
            // so a test can tell which kind of socket reported.
            auto* text = msg.GetObject<fwk::s_string>();
            m_log.push_back(msg.GetType() + (text != nullptr ? " " + text->str() : ""));
            Drop();
        }
        return true;
    }

    bool GetRandomNumber(fwk::cData& buffer, unsigned short count) override {
        std::vector<unsigned char> bytes(count);
        RAND_bytes(bytes.data(), count);
        buffer.Assign(bytes.data(), count);
        return true;
    }
    // The log entry is made before the failure switch, so a test can see that a signature was
    // asked for even when it is refused.
    bool SignHash(const std::string& keyName, const fwk::cData& hash, fwk::cData& signature) override {
        m_log.push_back("sign " + keyName);
        if (failSign) {
            // As the HAN session does: a refused signature ends it on the spot.
            Drop();
            // The TLS session turns this into a failed signature, and gnutls_handshake, which is
            // still running further up the stack, ends with an error.
            return false;
        }
        return m_keys.Sign(hash, signature);
    }
    bool failSign = false;
    // Decides about the peer: it checks the chain against the CA given to the keys, and its result
    // is the one VerifyPeer acts on.
    bool ReleaseSecurityContext(const fwk::cData* certs, unsigned int count) override {
        const bool ok = m_keys.Verify(certs, count);
        m_log.push_back(ok ? "peer accepted" : "peer refused");
        return ok;
    }
    void OnTlsAuthenticationError(const std::string& text) override { m_log.push_back("auth error: " + text); }

    void OnHttpRequest(cHttpTier* tier) override {
        std::string id;
        tier->GetCurrentMessage()->GetRequestId(id);
        tier->SendHttpResponse(id, 200, "hello", "txt");
    }
    void OnHttpResponse(cHttpTier* tier) override {
        auto* response = dynamic_cast<cHttpResponse*>(tier->GetCurrentMessage());
        m_log.push_back("response " + response->GetCode() + " " + response->GetContent());
    }
    void OnHttpError(cHttpTier*, const std::string&) override {}
    // After Drop there is no socket any more, and 0 tells the tier that nothing was written.
    int OnRawOut(const fwk::cData& bytes) override { return m_socket != nullptr ? m_socket->Write(bytes) : 0; }
    void OnHttpClose(cHttpTier*) override { Drop(); }

private:
    // Ends the session from wherever it is called, including from inside the handshake. The tier
    // stops first so that it writes nothing more, then the socket loses its protocol before it is
    // closed and released. With m_socket null a second call changes nothing, so the destructor can
    // call it again.
    void Drop() {
        m_tier.Stop();
        if (m_socket != nullptr) {
            m_socket->SetTlsProtocol(nullptr);
            m_socket->Close();
            m_socket->Release();
            m_socket = nullptr;
        }
    }

    const cKeys& m_keys;
    std::vector<std::string>& m_log;
    cHttpTier m_tier;
    fwk::cTcpSocket* m_socket = nullptr;
    bool m_clientRole = false;
};

// Makes one session for each accepted connection. The switches are read at accept time, so a test
// has to set them before its client connects.
class cServer : public fwk::cService {
public:
    cServer(const cKeys& keys, std::vector<std::string>& log) : m_keys(keys), m_log(log) {}
    void InitMessageMap() override { AddEntry("TLS-SOCKET::ACCEPT", &cServer::OnAccept, nullptr); }
    void OnAccept(fwk::cMsg& msg) {
        m_log.push_back("accept");
        // Kept until TearDown even after the connection has ended, so a session is not deleted
        // while one of its own callbacks is running.
        sessions.emplace_back(new cSession(this, m_keys, m_log));
        sessions.back()->failSign = failSign;
        sessions.back()->Adopt(msg);
        if (detach) {
            // Has to come after Adopt, which has just set the protocol that is taken away here.
            dynamic_cast<fwk::cTcpSocket*>(msg.GetChannel())->SetTlsProtocol(nullptr);
        }
    }
    bool failSign = false;
    bool detach = false;
    std::vector<std::unique_ptr<cSession>> sessions;

private:
    const cKeys& m_keys;
    std::vector<std::string>& m_log;
};

class TlsServer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki.Ok());
        fwk::cTlsSession::Params params;
        params.factory = protocols::cTlsSessionSM::TlsSessionFactory;
        params.priority = "NORMAL"; // a profile's text cannot widen the suite
        params.credentialsFile = pki.F("server.pem");
        params.label = "hantls";
        // The release message gets no name of its own and so keeps the framework's. The test that
        // closes the server looks for it under that name.
        fwk::cTcpSocket::MessageNames names;
        names.accept = "TLS-SOCKET::ACCEPT";
        names.connect = "TLS-SOCKET::CONNECT";
        names.close = "TLS-SOCKET::CLOSE";
        names.read = "TLS-SOCKET::READ";
        names.write = "TLS-SOCKET::WRITE";
        names.error = "TLS-SOCKET::ERROR";
        // Port 0 lets the system pick a free one, so test runs do not get in each other's way. The
        // real number is known only after Listen and is read back below.
        server = new fwk::cTcpServer<fwk::cTcpSocket>(&service, fwk::s_socket_addr("127.0.0.1", 0), &service);
        server->SetTlsParams(params);
        server->SetMessageNames(names);
        ASSERT_EQ(server->Listen(), 0);
        port = std::to_string(server->GetLocalAddress().GetPort());
    }
    void TearDown() override {
        server->Close();
        server->Release();
        // The sessions still refer to the service, the keys and the log, so they go while all of
        // these exist.
        service.sessions.clear();
    }
    // Runs a client to its end while the server's loop turns; its exit code.
    int Client(const std::vector<std::string>& arguments, std::string* output = nullptr) {
        auto child = Start(arguments);
        // The server runs on this same thread, so its side of the handshake moves only while the
        // loop turns here; just waiting for the child would leave both sides stuck. The 30 seconds
        // are longer than curl's own limit of 10.
        fwktest::RunUntil({&service}, [&] { return !child->Running(); }, 30000);
        const int code = child->Wait(1000);
        if (output != nullptr) {
            *output = child->Output();
        }
        return code;
    }
    // The --resolve entry points the name "server" at loopback, so the client can check the
    // certificate against a name instead of an address. Extra options are added at the end.
    std::vector<std::string> Curl(const std::string& client, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {"curl", "-sS", "--max-time", "10", "--cacert", pki.F("ca.pem"),
                                              "--cert", pki.F(client + ".pem"), "--key", pki.F(client + ".key"),
                                              "--resolve", "server:" + port + ":127.0.0.1"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
    // Leaves the priority empty, which the session takes without a trace entry.
    fwk::cTlsSession::Params ClientParams() const {
        fwk::cTlsSession::Params params;
        params.factory = protocols::cTlsSessionSM::TlsSessionFactory;
        params.credentialsFile = pki.F("client.pem");
        params.label = "hantls";
        return params;
    }
    fwk::s_socket_addr Address() const { return fwk::s_socket_addr("127.0.0.1", server->GetLocalAddress().GetPort()); }
    // Compares only the start of each entry, so "auth error" also finds "auth error: peer
    // certificate refused".
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& entry : lines) {
            if (entry.compare(0, line.size(), line) == 0) {
                return true;
            }
        }
        return false;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& entry : log) {
            if (entry.compare(0, line.size(), line) == 0) {
                return true;
            }
        }
        return false;
    }

    // The order matters: the directory must exist before the PKI writes into it, the keys read the
    // PKI's files, and the service takes references to the keys and the log.
    fwktest::TempDir dir;
    Pki pki{dir};
    cKeys keys{pki.F("server.key"), pki.F("ca.pem")};
    std::vector<std::string> log;
    cServer service{keys, log};
    fwk::cTcpServer<fwk::cTcpSocket>* server = nullptr;
    std::string port;
};

TEST_F(TlsServer, CurlWithAClientCertificateGetsAnswersOverOneConnection) {
    std::string output;
    const std::string url = "https://server:" + port + "/pux/kmb/";
    // The version, the cipher suite and the curve are all fixed, so the client offers just the one
    // combination. The URL is given twice so that curl uses its connection again.
    EXPECT_EQ(Client(Curl("client", {"--tlsv1.2", "--tls-max", "1.2", "--ciphers", "ECDHE-ECDSA-AES256-SHA384",
                                     "--curves", "prime256v1", url, url}),
                     &output),
              0);
    EXPECT_EQ(output, "hellohello");
    // The name is the label from the server's parameters, which shows that the signature was asked
    // for through the protocol.
    EXPECT_TRUE(Logged("sign hantls"));
    EXPECT_TRUE(Logged("peer accepted"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "connect"), 1); // keep-alive
}

TEST_F(TlsServer, TheCredentialsFileIsReadAgainWhenItChanges) {
    const std::vector<std::string> curl =
        Curl("client", {"--tlsv1.2", "--tls-max", "1.2", "--ciphers", "ECDHE-ECDSA-AES256-SHA384", "--curves",
                        "prime256v1", "https://server:" + port + "/pux/kmb/"});
    // The first run fills the credentials cache, so the later ones show that a changed file is
    // noticed.
    ASSERT_EQ(Client(curl), 0);
    fwk::cData original;
    ASSERT_TRUE(fwk::cFile::ReadAll(pki.F("server.pem"), original));
    const std::string broken = "no certificate";
    ASSERT_TRUE(fwk::cFile::WriteAtomic(pki.F("server.pem"), broken.data(), broken.size()));
    // Credentials that loaded well are still in the cache, but a file that no longer holds a
    // certificate must fail new connections instead of falling back on them.
    EXPECT_NE(Client(curl), 0);
    ASSERT_TRUE(fwk::cFile::WriteAtomic(pki.F("server.pem"), original.Data(), original.Size()));
    EXPECT_EQ(Client(curl), 0);
}

TEST_F(TlsServer, GnutlsCliAndOpensslSClientConnect) {
    std::string output;
    EXPECT_EQ(Client({"gnutls-cli", "--x509cafile", pki.F("ca.pem"), "--x509certfile", pki.F("client.pem"),
                      "--x509keyfile", pki.F("client.key"), "--verify-hostname", "server", "--logfile", "/dev/null",
                      "--priority", protocols::cTlsSessionSM::kPriority,
                      "-p", port, "127.0.0.1"},
                     &output),
              0);
    EXPECT_TRUE(Logged("connect"));
    // Cleared so that the check below can only be met by the openssl client's connection.
    log.clear();
    EXPECT_EQ(Client({"openssl", "s_client", "-connect", "127.0.0.1:" + port, "-cert", pki.F("client.pem"), "-key",
                      pki.F("client.key"), "-CAfile", pki.F("ca.pem"), "-verify_return_error", "-brief"},
                     &output),
              0);
    EXPECT_TRUE(Logged("connect"));
}

TEST_F(TlsServer, RenegotiationIsRefused) {
    // The first handshake succeeds; the client then asks for a second one on the same connection,
    // which the server's Read meets as an error. The text checked below is the one set there.
    EXPECT_NE(Client({"gnutls-cli", "--x509cafile", pki.F("ca.pem"), "--x509certfile", pki.F("client.pem"),
                      "--x509keyfile", pki.F("client.key"), "--verify-hostname", "server", "--logfile", "/dev/null",
                      "--priority", protocols::cTlsSessionSM::kPriority, "--rehandshake", "-p", port, "127.0.0.1"}),
              0);
    EXPECT_TRUE(Logged("TLS-SOCKET::ERROR read failed: renegotiation refused")) << testing::PrintToString(log);
}

struct Refusal {
    const char* name;
    // Names the files of the client's certificate; empty means that it connects without one.
    std::string client;
    std::vector<std::string> options;
    // The start of an entry that the server's log must hold.
    std::string logged;
};

class TlsServerRefuses : public TlsServer, public testing::WithParamInterface<Refusal> {};

TEST_P(TlsServerRefuses, TheHandshakeFailsAndNothingIsServed) {
    std::vector<std::string> arguments = Curl(GetParam().client, GetParam().options);
    // Curl would turn an empty name into the files ".pem" and ".key", so the arguments are built
    // anew without a certificate. The case's options are left out here as well, and its list is
    // empty.
    if (GetParam().client.empty()) {
        arguments = {"curl", "-sS", "--max-time", "10", "--cacert", pki.F("ca.pem"), "--resolve",
                     "server:" + port + ":127.0.0.1"};
    }
    arguments.push_back("https://server:" + port + "/");
    std::string output;
    EXPECT_NE(Client(arguments, &output), 0);
    EXPECT_EQ(output, "");
    EXPECT_FALSE(Logged("connect"));
    EXPECT_TRUE(Logged(GetParam().logged)) << testing::PrintToString(log);
}

// The first two cases fail over the client's identity: one has no certificate and the other a
// chain from the wrong CA. The last three offer a suite, a curve or a protocol version the server
// does not take, so the log shows only a socket error.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlsServerRefuses,
    testing::Values(Refusal{"NoCertificate", "", {}, "auth error"},
                    Refusal{"CertificateOfAnotherCa", "stranger", {}, "peer refused"},
                    Refusal{"OtherSuitesOnly", "client", {"--tlsv1.2", "--tls-max", "1.2", "--ciphers",
                                                          "ECDHE-ECDSA-AES128-GCM-SHA256"}, "TLS-SOCKET::ERROR"},
                    Refusal{"OtherCurveOnly", "client", {"--curves", "secp384r1", "--tls-max", "1.2"},
                            "TLS-SOCKET::ERROR"},
                    Refusal{"Tls13Only", "client", {"--tlsv1.3"}, "TLS-SOCKET::ERROR"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(TlsServer, AnOwnerThatClosesInsideTheHandshakeEndsItSafely) {
    // The session drops its socket from inside SignHash, while GnuTLS is still in the middle of
    // the handshake that asked for the signature. The server must have forgotten the socket
    // afterwards.
    service.failSign = true;
    std::string output;
    EXPECT_NE(Client(Curl("client", {"https://server:" + port + "/"}), &output), 0);
    EXPECT_TRUE(Logged("sign hantls"));
    EXPECT_FALSE(Logged("connect"));
    EXPECT_TRUE(server->GetSockets().empty());
}

TEST_F(TlsServer, ASocketWithoutKeyOperationsRefusesTheHandshake) {
    service.detach = true; // the sink still implements them, but was detached
    EXPECT_NE(Client(Curl("client", {"https://server:" + port + "/"})), 0);
    EXPECT_TRUE(Logged("TLS-SOCKET::ERROR TLS handshake failed: no TLS key operations"));
    // The session looks for its protocol before it first calls GnuTLS, so no signature is ever
    // asked for.
    EXPECT_FALSE(Logged("sign"));
}

TEST_F(TlsServer, ClosingTheServerReleasesItsSockets) {
    auto child = Start({"openssl", "s_client", "-connect", "127.0.0.1:" + port, "-cert", pki.F("client.pem"), "-key",
                        pki.F("client.key"), "-quiet"});
    // The child is not run to its end: it stays connected, so that the server has a live socket to
    // close.
    ASSERT_TRUE(fwktest::RunUntil({&service}, [&] { return Logged("connect"); }, 20000));
    EXPECT_EQ(server->GetSockets().size(), 1u);
    server->Close();
    EXPECT_TRUE(server->GetSockets().empty());
    // The plain name is right here, since SetUp gives the release message no TLS name.
    EXPECT_TRUE(Logged("SOCKET::RELEASE"));
}

TEST_F(TlsServer, OurClientSocketVerifiesTheServerAndExchangesHttp) {
    cKeys clientKeys(pki.F("client.key"), pki.F("ca.pem"));
    std::vector<std::string> clientLog;
    // The client uses the same service as the server, so one loop drives both ends of the
    // connection.
    cSession client(&service, clientKeys, clientLog);
    const fwk::cTlsSession::Params params = ClientParams();
    client.Connect(Address(), &params);
    // Waits for both ends, as they do not finish the handshake at the same moment. The request
    // below needs the client's tier, which starts only with its connect message.
    ASSERT_TRUE(fwktest::RunUntil({&service}, [&] { return Has(clientLog, "connect") && Logged("connect"); }, 20000));
    EXPECT_TRUE(Has(clientLog, "sign hantls"));
    EXPECT_TRUE(Has(clientLog, "peer accepted"));
    EXPECT_TRUE(Logged("peer accepted"));

    ASSERT_TRUE(client.Tier().SendHttpRequest(fwk::s_uuid::Create(), "GET", "/pux/kmb/", "", "txt"));
    ASSERT_TRUE(fwktest::RunUntil({&service}, [&] { return Has(clientLog, "response"); }, 20000));
    EXPECT_TRUE(Has(clientLog, "response 200 hello"));
}

TEST_F(TlsServer, OurClientSocketRefusesAServerOfAnotherCa) {
    // The client's own key is fine, but it trusts the other CA and so must turn down the server's
    // certificate.
    cKeys clientKeys(pki.F("client.key"), pki.F("otherca.pem"));
    std::vector<std::string> clientLog;
    cSession client(&service, clientKeys, clientLog);
    const fwk::cTlsSession::Params params = ClientParams();
    client.Connect(Address(), &params);
    ASSERT_TRUE(fwktest::RunUntil({&service}, [&] { return Has(clientLog, "TLS-SOCKET::ERROR") || Has(clientLog, "SOCKET::ERROR"); }, 20000));
    EXPECT_TRUE(Has(clientLog, "peer refused"));
    // This is the text VerifyPeer left behind; GnuTLS's general message would mean that it had
    // been lost on the way through Handshake.
    EXPECT_TRUE(Has(clientLog, "auth error: peer certificate refused"));
    EXPECT_FALSE(Has(clientLog, "connect"));
}

TEST_F(TlsServer, APeerThatNeverHandshakesIsDroppedAfterTheDeadline) {
    // With the clock set by hand the deadline is reached by Advance and not by waiting.
    fwk::cClock::Set(1000000);
    std::vector<std::string> clientLog;
    cSession client(&service, keys, clientLog);
    client.Connect(Address(), nullptr); // plain TCP: no hello ever comes
    // On the server's side only "accept" can be awaited: its "connect" would need a finished
    // handshake, which never comes here.
    ASSERT_TRUE(fwktest::RunUntil({&service}, [&] { return Has(clientLog, "connect") && Logged("accept"); }, 20000));
    // One millisecond short of the deadline, so a loop turn must still leave the connection alone;
    // the single millisecond added below ends it.
    fwk::cClock::Advance(fwk::cTcpSocket::kHandshakeTimeoutMs - 1);
    service.RunOnce(0);
    EXPECT_FALSE(Logged("TLS-SOCKET::ERROR"));
    fwk::cClock::Advance(1);
    service.RunOnce(0);
    EXPECT_TRUE(Logged("TLS-SOCKET::ERROR TLS handshake timeout"));
    EXPECT_TRUE(server->GetSockets().empty());
    ASSERT_TRUE(fwktest::RunUntil({&service}, [&] { return Has(clientLog, "SOCKET::CLOSE"); }, 20000));
    fwk::cClock::Release();
}

} // namespace
