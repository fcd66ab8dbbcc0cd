// A HAN session in client mode against a small TLS server of the test, on loopback
// and the test's clock: how it checks the server it connects to, how it comes back
// after losing it, and the requests it sends the server. The crypto service is a
// mock that signs with the box's test key and checks chains against the box's test CA.
#include "cHanSession.h"
#include "mocks/MockCryptClient.h"
#include "mocks/MockHanSessionProtocol.h"

#include "fwk/ITlsProtocol.h"
#include "fwk/cClock.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTcpServer.h"
#include "fwk/cTcpSocket.h"
#include "fwk/s_data.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_string.h"
#include "fwktest/Loopback.h"
#include "fwktest/TempDir.h"
#include "fwktest/TestPki.h"
#include "fwktest/TraceCapture.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTime.h"
#include "fwk/s_bool.h"
#include "kmb/cKmbJob.h"
#include "secureio/cContextCredential.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/sysk.h"
#include "wirekit/IHttpTierProtocol.h"
#include "wirekit/cHttpBase.h"
#include "wirekit/cHttpTier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing::_;
using testing::HasSubstr;
using testing::Invoke;
using testing::NiceMock;
using testing::Return;

// The box's side: owns the session and stands in for the service.
class cOwner : public fwk::cService, public NiceMock<MockHanSessionProtocol> {
public:
    // These are defaults, not expectations: a test can put its own ON_CALL over any of them, and
    // NiceMock keeps quiet about calls nobody expected. The lambdas hold `keys` by reference, so
    // the keys must outlive this object.
    explicit cOwner(const fwktest::TestKeys& keys) {
        ON_CALL(*this, GetCryptClient(_)).WillByDefault(Return(&crypt));
        ON_CALL(*this, AdmitSession(_, _, _, _, _)).WillByDefault(Return(true));
        ON_CALL(crypt, GetRandomNumberSync(_, _))
            .WillByDefault([](fwk::cData& out, unsigned short count) {
                // Fixed bytes in exactly the length asked for, so a count of 32 gives 32 times 'r'
                // and a run can be repeated.
                out = fwk::cData(std::string(count, 'r'));
                return true;
            });
        ON_CALL(crypt, SignHashSync(_, _, _))
            .WillByDefault([&keys](const std::string&, const fwk::cData& hash,
                                   fwk::cData& signature) { return keys.Sign(hash, signature); });
        ON_CALL(crypt, CertificateVerifySync(_, _, _, _))
            .WillByDefault([&keys](const std::string&, const fwk::cData* certs, unsigned int count,
                                   std::string& error) {
                // The text is filled in before the check, so it is there on success too; the
                // returned bool alone decides.
                error = "certificate not of the box's CA";
                return keys.Verify(certs, count);
            });
        ON_CALL(crypt, CreateSignedSecurityContextSync(_, _, _, _, _))
            .WillByDefault([](const std::string&, const std::string&, const std::string&,
                              secureIO::ccSecurityContext** context, std::string&) {
                *context = SignedContext("server", "SERVICE");
                return true;
            });
    }
    // A context as the crypto service signs it; only its byte form sets the flag.
    static secureIO::ccSecurityContext* SignedContext(const std::string& user, const std::string& role) {
        // The expiry is ten minutes ahead on the test's clock, read at each call. With the clock
        // at 1767225600000 it is 1767226200000, and a context made later differs from an earlier
        // one in this field even if user and role are the same.
        secureIO::cContextCredential::Signed fields;
        fields.expiresMs = fwk::cTime::Now().ToMilliSeconds() + 600000;
        fields.nonce = "0123";
        fields.role = role;
        fields.signature = fwk::cData(std::string("signature"));
        fwk::cSerializeBuffer bytes;
        auto* context = new secureIO::ccSecurityContext();
        // The writes must keep the order in which Deserialize reads them back: version, user,
        // credential, role, flag. The role goes in twice, once inside the credential and once as a
        // field of its own.
        context->SerializeVersion(bytes);
        fwk::s_string(user).Serialize(bytes);
        fwk::s_string(secureIO::cContextCredential::FromSigned(fields)).Serialize(bytes);
        fwk::s_string(role).Serialize(bytes);
        fwk::s_bool(true).Serialize(bytes);
        context->Deserialize(bytes);
        return context;
    }
    NiceMock<cryptClient::MockCryptClient> crypt;
};

// One connection of the test's server: answers every request with the server's
// status code and records what came.
class cPeerConnection : public fwk::cMessageSink,
                        public fwk::ITlsProtocol,
                        public IHttpTierProtocol {
public:
    // The accepted socket comes as the channel of the accept message, and AddRef keeps it until
    // Close releases it. The two vectors belong to the peer and are written through references,
    // while the status code is copied: changing it later does not affect this connection.
    cPeerConnection(fwk::cService* service, const fwktest::TestKeys& keys, fwk::cMsg& accept,
                    std::vector<std::string>& requests, std::vector<std::string>& bodies,
                    unsigned short code)
        : fwk::cMessageSink(service, "peer"), m_keys(keys), m_requests(requests), m_bodies(bodies),
          m_code(code), m_tier(this) {
        m_socket = dynamic_cast<fwk::cTcpSocket*>(accept.GetChannel());
        m_socket->AddRef();
        m_socket->SetSink(this);
        m_socket->SetTlsProtocol(this);
    }
    ~cPeerConnection() override { Close(); }

    // Can be called repeatedly: by the test, on a close or error message and by the destructor.
    // The null pointer marks the socket as given back, so it is released once. Both hooks are
    // taken off before the socket is closed, so that closing it does not call back into this
    // object.
    void Close() {
        m_tier.Stop();
        if (m_socket != nullptr) {
            m_socket->SetTlsProtocol(nullptr);
            m_socket->SetSink(nullptr);
            m_socket->Close();
            m_socket->Release();
            m_socket = nullptr;
        }
    }
    bool ProcessMsg(fwk::cMsg& msg) override {
        // HTTP starts with the CONNECT message and not on accept, so the tier is running before
        // the first READ bytes are fed to it.
        if (msg.GetType() == "TLS-SOCKET::CONNECT") {
            m_tier.Start(false, false);
        } else if (msg.GetType() == "TLS-SOCKET::READ") {
            m_tier.RawIn(msg.GetObject<fwk::s_data>()->GetData());
        } else if (msg.GetType() == "TLS-SOCKET::CLOSE" || msg.GetType() == "TLS-SOCKET::ERROR") {
            Close();
        }
        return true;
    }

    bool GetRandomNumber(fwk::cData& buffer, unsigned short count) override {
        buffer = fwk::cData(std::string(count, 'p'));
        return true;
    }
    bool SignHash(const std::string&, const fwk::cData& hash, fwk::cData& signature) override {
        return m_keys.Sign(hash, signature);
    }
    // The box's certificate is of the one test CA.
    bool ReleaseSecurityContext(const fwk::cData*, unsigned int) override { return true; }
    void OnTlsAuthenticationError(const std::string&) override {}

    // The request is recorded before the answer is sent. Once the session has seen an answer, a
    // test can therefore compare the peer's lists without waiting any further.
    void OnHttpRequest(cHttpTier* tier) override {
        auto* request = dynamic_cast<cHttpRequest*>(tier->GetCurrentMessage());
        m_requests.push_back(request->GetMethod() + " " + request->GetRessource());
        m_bodies.push_back(request->GetContent());
        // The response is sent under the id of the request it belongs to, so the tier can match
        // the two.
        std::string id;
        request->GetRequestId(id);
        tier->SendHttpResponse(id, m_code, "", "xml");
    }
    void OnHttpResponse(cHttpTier*) override {}
    void OnHttpError(cHttpTier*, const std::string&) override {}
    // The tier's output goes out through the TLS socket. After Close there is none, and 0 bytes
    // are reported as written.
    int OnRawOut(const fwk::cData& bytes) override {
        return m_socket != nullptr ? m_socket->Write(bytes) : 0;
    }
    void OnHttpClose(cHttpTier*) override {}

private:
    const fwktest::TestKeys& m_keys;
    std::vector<std::string>& m_requests;
    std::vector<std::string>& m_bodies;
    unsigned short m_code;
    fwk::cTcpSocket* m_socket = nullptr;
    cHttpTier m_tier;
};

// The HAN peer the session connects to: a TLS server with the certificate it is given.
class cPeer : public fwk::cService {
public:
    // The local socket is never connected; it only lets FillTlsParams fill in the settings, which
    // are then copied with the credentials replaced. Port 0 lets the system choose a free port. A
    // constructor cannot return a failure, so the result of Listen is kept in `listening` for Open
    // to assert.
    cPeer(const fwktest::TestPki& pki, const std::string& leaf)
        : m_keys(pki.F(leaf + ".key"), pki.F("ca.pem")) {
        // The suite and the message names of the box's HAN sockets, with the peer's own
        // certificate.
        fwk::cTcpSocket han(this, nullptr);
        cHanSession::FillTlsParams(han);
        fwk::cTlsSession::Params params = han.GetTlsParams();
        params.credentialsFile = pki.F(leaf + ".pem");
        m_server =
            new fwk::cTcpServer<fwk::cTcpSocket>(this, fwk::s_socket_addr("127.0.0.1", 0), this);
        m_server->SetTlsParams(params);
        m_server->SetMessageNames(han.GetMessageNames());
        listening = m_server->Listen() == 0;
    }
    // The connections go first, while the keys and vectors they refer to still exist. Left to the
    // member order, `bodies`, `requests` and `m_keys` would be destroyed before them.
    ~cPeer() override {
        connections.clear();
        m_server->Close();
        m_server->Release();
    }
    void InitMessageMap() override {
        // Only accepts are handled here; whatever else reaches the server object is ignored. The
        // messages of an accepted socket go to its cPeerConnection, which sets itself as the sink.
        AddEntry("TLS-SOCKET::ACCEPT", &cPeer::OnAccept, nullptr);
        AddEntry("_DEFAULT_", &cPeer::OnMsgIgnore, nullptr);
    }
    void OnAccept(fwk::cMsg& msg) {
        // Closed connections stay in the list, so its size counts the connections accepted so far
        // and not those open now. The tests rely on this to see a reconnect.
        connections.push_back(
            std::make_unique<cPeerConnection>(this, m_keys, msg, requests, bodies, answerCode));
    }
    // Asks the server for its port, as the constructor bound port 0 and the real number is known
    // only afterwards.
    fwk::s_socket_addr Address() const {
        return fwk::s_socket_addr("127.0.0.1", m_server->GetLocalAddress().GetPort());
    }

    bool listening = false;
    // Read when a connection is accepted, so a test has to set it before the session connects.
    unsigned short answerCode = 200;
    std::vector<std::unique_ptr<cPeerConnection>> connections;
    std::vector<std::string> requests;
    std::vector<std::string> bodies;

private:
    fwktest::TestKeys m_keys;
    fwk::cTcpServerBase* m_server = nullptr;
};

// Common ground of the client tests: test certificates made once per suite, and a fresh root
// directory, owner and stopped clock for each test. A test opens a session, sets its expectations
// on it, and then turns the loops of owner and peer by hand until something has happened.
class HanClientSession : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new fwktest::TempDir();
        s_pki = new fwktest::TestPki(*s_dir);
        s_pki->MakeCa("ca");
        // The second CA exists for the refused case: "stranger" is signed by it, while the box
        // checks chains against ca.pem.
        s_pki->MakeCa("otherca");
        s_pki->MakeLeaf("box", "ca");
        s_pki->MakeLeaf("server", "ca");
        s_pki->MakeLeaf("stranger", "otherca");
    }
    static void TearDownTestSuite() {
        // Deleted before the directory it was built on.
        delete s_pki;
        delete s_dir;
    }
    void SetUp() override {
        ASSERT_TRUE(s_pki->Ok());
        // From here time moves only through Advance, so waits of seconds or minutes cost the test
        // nothing and can be hit to the millisecond.
        fwk::cClock::Set(1767225600000LL);
        // These properties are shared by the whole process, which is why TearDown removes them
        // again.
        fwk::fwkProperties().SetStringForKey("sysk.root", m_root.Path());
        fwk::fwkProperties().SetStringForKey("board.dir", m_root.Path());
        // The box presents its own certificate, from where the crypto service keeps it.
        fwk::cData pem;
        ASSERT_TRUE(fwk::cFile::ReadAll(s_pki->F("box.pem"), pem));
        ASSERT_TRUE(fwk::cFile::WriteAtomic(sysk::GetSystemFile(9), pem.Data(), pem.Size()));
    }
    void TearDown() override {
        // Still null if the test ended before a session was made. A peer local to the test body is
        // already destroyed at this point, while m_owner still exists, so the session is stopped
        // before its owner goes.
        if (m_session != nullptr) {
            // As the service does when the profile goes.
            m_session->Stop("remove session", false);
            // Gives back the reference the test took with AddRef.
            m_session->Release();
        }
        fwk::fwkProperties().RemoveKey("sysk.root");
        fwk::fwkProperties().RemoveKey("board.dir");
        fwk::cClock::Release();
    }

    // A client session of the protocol to the peer, held as the service's map holds it.
    void Open(cPeer& peer, const std::string& protocol) {
        ASSERT_TRUE(peer.listening);
        // The session is created but not connected. The tests need its pointer as an argument of
        // their expectations, so they open it first, set those, and connect afterwards.
        m_session = new cHanSession(&m_owner, protocol);
        m_session->AddRef();
        m_session->SetObjectName("wan");
        m_session->SetRemoteAddress(peer.Address());
    }
    // Both loops have to turn, since a handshake needs each side to answer the other. The result
    // is false if the condition was not met, so callers must check it.
    bool Run(cPeer& peer, const std::function<bool()>& done) {
        return fwktest::RunUntil({&m_owner, &peer}, done, 10000);
    }
    // Turns both loops a while without the clock moving.
    void Turn(cPeer& peer) {
        // Used before checking that something did not happen: messages already on their way get
        // twenty rounds to be handled, so a connection made too early would be seen.
        for (int turn = 0; turn < 20; ++turn) {
            m_owner.RunOnce(5);
            peer.RunOnce(5);
        }
    }

    static fwktest::TempDir* s_dir;
    static fwktest::TestPki* s_pki;
    fwktest::TempDir m_root;
    // Must stay before m_owner, which keeps a reference to it. Its initializer can use s_pki
    // because SetUpTestSuite runs before the first fixture object is built.
    fwktest::TestKeys m_keys{s_pki->F("box.key"), s_pki->F("ca.pem")};
    cOwner m_owner{m_keys};
    cHanSession* m_session = nullptr;
};

fwktest::TempDir* HanClientSession::s_dir = nullptr;
fwktest::TestPki* HanClientSession::s_pki = nullptr;

// --- the server's certificate, and coming back after 5 s --------------------------

struct ServerCase {
    const char* name;
    const char* leaf; // the certificate the server presents
    bool accepted;
};

// GoogleTest finds this by the argument's type and shows the name in its output; the instantiation
// gives no name generator, so the tests themselves are only numbered.
void PrintTo(const ServerCase& c, std::ostream* out) {
    *out << c.name;
}

const ServerCase kServers[] = {
    {"OfTheBoxCaIsAccepted", "server", true},
    {"OfAnotherCaIsRefused", "stranger", false},
};

class ServerCheck : public HanClientSession, public testing::WithParamInterface<ServerCase> {};

// Both cases end with two connections at the peer and two certificate checks. With the good
// certificate the owner hears of a connection twice; with the stranger's it never does, yet the
// session tries again after the same wait.
TEST_P(ServerCheck, DecidesTheConnectionThenTheSessionComesBackAfterFiveSeconds) {
    const ServerCase& c = GetParam();
    cPeer peer(*s_pki, c.leaf);
    Open(peer, "proxy");
    int connected = 0;
    ON_CALL(m_owner, OnSessionConnected(m_session)).WillByDefault([&] { ++connected; });
    // The expectation has no action of its own, so a call runs the ON_CALL action above: Times
    // checks the count while `connected` lets the test wait for it.
    EXPECT_CALL(m_owner, OnSessionConnected(m_session)).Times(c.accepted ? 2 : 0);
    // One check for each connection. The answer still comes from the owner's default, which really
    // verifies the chain.
    EXPECT_CALL(m_owner.crypt, CertificateVerifySync(_, _, _, _)).Times(2);
    m_session->Connect();

    if (c.accepted) {
        ASSERT_TRUE(Run(peer, [&] { return connected == 1; }));
        peer.connections.front()->Close(); // the server goes away
    }
    // Refused or closed, the session waits and connects again.
    const auto waiting = [&] { return m_session->GetLocalAddress().GetPort() == 0; };
    ASSERT_TRUE(Run(peer, waiting));
    // What is still pending is handled at the old time first. Then 4999 ms must not bring a second
    // connection, and one more millisecond, 5000 in all, must.
    Turn(peer);
    fwk::cClock::Advance(4999);
    Turn(peer);
    EXPECT_EQ(peer.connections.size(), 1u);
    fwk::cClock::Advance(1);
    ASSERT_TRUE(Run(peer, [&] { return peer.connections.size() == 2; }));
    if (c.accepted) {
        EXPECT_TRUE(Run(peer, [&] { return connected == 2; }));
    } else {
        // Runs on until the second attempt has been given up as well, as its certificate check is
        // the second of the two expected above.
        EXPECT_TRUE(Run(peer, waiting));
    }
}

INSTANTIATE_TEST_SUITE_P(HanSession, ServerCheck, testing::ValuesIn(kServers));

// --- requests to the peer --------------------------------------------------------

struct RemoteCase {
    const char* name;
    // Sent before the connection is up, it waits for it.
    bool beforeTheConnection;
    // Lower-case "get" is the method that cannot be sent; the upper-case ones go through.
    const char* method;
    unsigned short answerCode; // the server's status
    bool success;
    // The text handed to the owner with the result, empty on success.
    const char* reason;
    // What the server receives; none: nothing.
    const char* received;
};

void PrintTo(const RemoteCase& c, std::ostream* out) {
    *out << c.name;
}

// Both 200 and 201 count as success, and a 404 comes back as the reason "HTTP response error: Not
// Found". In the two "get" rows the 200 is never used, because no request reaches the server.
const RemoteCase kRemote[] = {
    {"WaitsForTheConnection", true, "GET", 200, true, "", "GET /pux/kmb/cls/relays"},
    {"GoesAtOnceWhileConnected", false, "POST", 201, true, "", "POST /pux/kmb/cls/relays"},
    {"ThePeersRefusalComesBack", false, "GET", 404, false, "HTTP response error: Not Found",
     "GET /pux/kmb/cls/relays"},
    {"OneThatCannotGoIsRefusedAtOnce", false, "get", 200, false, "HTTP request cannot be sent",
     nullptr},
    {"OneThatCannotGoIsRefusedWhenTheConnectionComes", true, "get", 200, false,
     "HTTP request cannot be sent", nullptr},
};

class RemoteRequest : public HanClientSession, public testing::WithParamInterface<RemoteCase> {};

// Sends one request either before or after the connection is up and checks both ends: what the
// owner is told under the request's id, and what the peer received.
TEST_P(RemoteRequest, ReachesThePeerAndItsAnswerTheOwner) {
    const RemoteCase& c = GetParam();
    cPeer peer(*s_pki, "server");
    // Set before Connect, because the connection copies the code when it is accepted.
    peer.answerCode = c.answerCode;
    Open(peer, "kmb");
    bool connected = false;
    ON_CALL(m_owner, OnSessionConnected(m_session)).WillByDefault([&] { connected = true; });
    const fwk::s_uuid tid = fwk::s_uuid::Create();
    bool answered = false;
    // Exactly one answer, with this id, result and reason. It is set up before the request is
    // sent, since a request that cannot go may be refused straight away. The lambda's assignment
    // sets the flag and also gives the mock its return value.
    EXPECT_CALL(m_owner, OnRemoteResourceResponse(m_session, tid, c.success, c.reason))
        .WillOnce([&] { return answered = true; });
    m_session->Connect();
    // In the other cases Connect has been called but no loop has turned yet, so the request is
    // certain to come before the connection.
    if (!c.beforeTheConnection) {
        ASSERT_TRUE(Run(peer, [&] { return connected; }));
    }
    fwk::s_list_iserialize objects; // borrowed, also while the request waits
    objects.push_back(new fwk::s_string("on"));
    m_session->SendRemoteRequest(tid, c.method, "/pux/kmb/cls/relays", &objects);
    ASSERT_TRUE(Run(peer, [&] { return answered; }));
    // A null `received` cannot become a string, so it is compared as an empty list: a refused
    // request must have left no trace at the peer.
    EXPECT_EQ(peer.requests, c.received != nullptr ? std::vector<std::string>{c.received}
                                                   : std::vector<std::string>{});
    // The GET requests are checked too, so they carry the envelope like the POST. Without a
    // received request the loop has nothing to check.
    for (const std::string& body : peer.bodies) {
        EXPECT_THAT(body, HasSubstr("<envelope-pux-in xmlns=\"urn:schema-smgw:kmb-2-0\">"));
    }
}

INSTANTIATE_TEST_SUITE_P(HanSession, RemoteRequest, testing::ValuesIn(kRemote));

// Both requests are made before Connect, so the first is still waiting when the second arrives.
// The second is turned down under its own id and the first is not disturbed: it is sent once the
// connection is up, and the peer sees that one alone.
TEST_F(HanClientSession, ASecondRemoteRequestWhileOneWaitsIsRefusedBusy) {
    cPeer peer(*s_pki, "server");
    Open(peer, "kmb");
    const fwk::s_uuid first = fwk::s_uuid::Create();
    const fwk::s_uuid second = fwk::s_uuid::Create();
    bool answered = false;
    EXPECT_CALL(m_owner, OnRemoteResourceResponse(m_session, second, false,
                                                  "Session busy for remote request"));
    EXPECT_CALL(m_owner, OnRemoteResourceResponse(m_session, first, true, "")).WillOnce([&] {
        return answered = true;
    });
    m_session->SendRemoteRequest(first, "GET", "/pux/kmb/first", nullptr);
    m_session->SendRemoteRequest(second, "GET", "/pux/kmb/second", nullptr);
    m_session->Connect();
    ASSERT_TRUE(Run(peer, [&] { return answered; }));
    EXPECT_EQ(peer.requests, std::vector<std::string>{"GET /pux/kmb/first"});
}

// Connect is never called here; the first SendRawData starts the connection. Its false means that
// the data was not taken: the peer ends up with one request, the one from the second call, over a
// single connection.
TEST_F(HanClientSession, RawDataStartsTheConnectionThenReachesThePeer) {
    cPeer peer(*s_pki, "server");
    Open(peer, "proxy");
    bool connected = false;
    ON_CALL(m_owner, OnSessionConnected(m_session)).WillByDefault([&] { connected = true; });
    // A complete request, with its blank line and a length of 0, so that the peer's HTTP tier can
    // recognise its end and report it.
    const fwk::cData request(std::string("GET /raw HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_FALSE(m_session->SendRawData(request)) << "no connection yet: one starts";
    ASSERT_TRUE(Run(peer, [&] { return connected; }));
    EXPECT_TRUE(m_session->SendRawData(request));
    ASSERT_TRUE(Run(peer, [&] { return !peer.requests.empty(); }));
    EXPECT_EQ(peer.requests, std::vector<std::string>{"GET /raw"});
    EXPECT_EQ(peer.connections.size(), 1u);
}

// --- the peer's security context, on the server side ------------------------------

struct RenewalCase {
    const char* name;
    // Whether the crypto service signs the context again halfway through its life.
    bool renewed;
};

void PrintTo(const RenewalCase& c, std::ostream* out) {
    *out << c.name;
}

const RenewalCase kRenewals[] = {{"GoesOnWithTheNewContext", true},
                                 {"RefusedEndsTheSession", false}};

// These tests need no socket and no cPeer: the session gets its TLS messages directly through
// ProcessMsg, and only the owner's loop is turned.
class ContextRenewal : public HanClientSession, public testing::WithParamInterface<RenewalCase> {
protected:
    // A request of the peer, as the session's socket hands it over.
    void PeerSends(const std::string& bytes) {
        fwk::cMsg read("TLS-SOCKET::READ");
        read.AssignObject(new fwk::s_data(fwk::cData(bytes)));
        m_session->ProcessMsg(read);
    }
    // The trace entry SESSION 004 serves as the sign that the session has ended.
    bool Stopped(const fwktest::TraceCapture& traces) const {
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            if (entry.module == "SESSION" && entry.id == "004") {
                return true;
            }
        }
        return false;
    }
};

// Halfway through its life the context is signed again for the peer's certificate; a
// refusal (the certificate replaced, the user gone) ends the session: the request is
// refused, never forwarded with the old context, and the connection closes.
TEST_P(ContextRenewal, BeforeTheNextRequestIsForwarded) {
    const RenewalCase& c = GetParam();
    fwktest::TraceCapture traces;
    // Counts the calls for a signature. The first sees 0 and always succeeds; the second sees 1
    // and fails in the refused case, so that case ends with a count of 2.
    int signatures = 0;
    // The certificate used below is plain text and no real one, so the chain check of the owner's
    // defaults would not accept it.
    ON_CALL(m_owner.crypt, CertificateVerifySync(_, _, _, _)).WillByDefault(Return(true));
    ON_CALL(m_owner.crypt, CreateSignedSecurityContextSync(_, _, _, _, _))
        .WillByDefault([&](const std::string&, const std::string&, const std::string&,
                           secureIO::ccSecurityContext** context, std::string& error) {
            if (signatures++ > 0 && !c.renewed) {
                error = "authentication failed";
                return false;
            }
            *context = cOwner::SignedContext("anna", "ADMIN");
            return true;
        });
    // Every request is allowed, so that whether one is forwarded depends on the context alone.
    ON_CALL(m_owner, MayRequest(_, _, _, _, _)).WillByDefault(Return(true));
    std::vector<std::string> carried; // the credential each forwarded request carried
    fwk::s_uuid lastTid;
    // Stands in for the handling of a forwarded request: it notes the credential that came with
    // it, or an empty text without a context, and keeps the id needed to find the job.
    ON_CALL(m_owner, OnObjectRequest(_, _, _, _, _, _))
        .WillByDefault(
            Invoke([&](cHanSession*, const fwk::s_uuid& tid, cHttpRequest*, fwk::s_list_iserialize*,
                       secureIO::ccSecurityContext* context, unsigned char) {
                carried.push_back(context != nullptr ? context->GetPassword() : "");
                lastTid = tid;
                return true;
            }));

    m_session = new cHanSession(&m_owner, "kmb");
    m_session->AddRef(); // the test's, beside the session's own
    const fwk::cData cert(std::string("the peer's certificate"));
    // The certificate is handed over before CONNECT, as in a handshake, so the session already
    // knows the peer when the first request arrives.
    ASSERT_TRUE(m_session->ReleaseSecurityContext(&cert, 1));
    fwk::cMsg connect("TLS-SOCKET::CONNECT");
    m_session->ProcessMsg(connect);
    const std::string request =
        "GET /pux/kmb/cls/relays?method=relay-status-all HTTP/1.1\r\nHost: box\r\n"
        "Device-ID: " +
        sysk::GetDeviceId() + "\r\n\r\n";
    PeerSends(request);
    ASSERT_TRUE(fwktest::RunUntil({&m_owner}, [&] { return carried.size() == 1; }));
    // The test plays the core and answers the job, so the first request is finished before the
    // second one is sent.
    cKmbJob* job = cKmbJob::GetKmbJobById(lastTid.ToString(""));
    ASSERT_NE(job, nullptr);
    job->OnCoreResponse(true, false, "", nullptr);

    // The context lives 600000 ms, so 300000 is exactly the halfway point, and the next request is
    // the first to find the renewal due.
    fwk::cClock::Advance(300000); // half of the context's ten minutes
    PeerSends(request);
    if (c.renewed) {
        ASSERT_TRUE(fwktest::RunUntil({&m_owner}, [&] { return carried.size() == 2; }));
        // User, role, nonce and signature are the same in both contexts; the credentials differ
        // through the expiry, which is 300000 ms later in the second.
        EXPECT_NE(carried[1], carried[0]) << "the renewed context goes with the request";
        // A few more rounds, so that a stop following the forwarded request would show up before
        // the check.
        for (int turn = 0; turn < 5; ++turn) {
            m_owner.RunOnce(5);
        }
        EXPECT_FALSE(Stopped(traces));
    } else {
        ASSERT_TRUE(fwktest::RunUntil({&m_owner}, [&] { return Stopped(traces); }));
        // Checked only after the session has stopped, when a request forwarded by mistake would
        // already have been recorded.
        EXPECT_EQ(carried.size(), 1u) << "nothing goes with the old context";
        EXPECT_EQ(signatures, 2);
        // Looks for a level 1 entry that begins with this text. Its second half is the error set
        // by the mock above, so the service's reason must have made its way into the trace.
        bool traced = false;
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            traced = traced || (entry.level == 1 && entry.text.find("security context not renewed: "
                                                                    "authentication failed") == 0);
        }
        EXPECT_TRUE(traced);
    }
}

INSTANTIATE_TEST_SUITE_P(HanSession, ContextRenewal, testing::ValuesIn(kRenewals));

} // namespace
