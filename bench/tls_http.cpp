// Prints TLS handshakes per second and the keep-alive request latency through our
// TLS server and HTTP tier, beside nginx serving the same small body on the same
// suite with client certificates, measured in the same run, and their ratios.
//
//   tls_http [-handshakes N] [-requests N]
//
// Needs openssl (certificates are made for the run in a temporary folder) and
// nginx. Our server runs in a child process and signs with the key file and checks
// the client's chain itself, where the box asks the crypto service over the bus.
#include "fwk/ITlsProtocol.h"
#include "fwk/cMessageSink.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTcpServer.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_data.h"
#include "wirekit/IHttpTierProtocol.h"
#include "wirekit/cHttpBase.h"
#include "wirekit/cHttpTier.h"
#include "wirekit/cTlsSessionSM.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

#include "tls_bench.h"

namespace {

using namespace benchtls;

// One connection of our server: the socket's sink and TLS protocol, answering every
// request with "hello". It ends itself when the connection goes.
class cConnection : public fwk::cMessageSink, public fwk::ITlsProtocol, public IHttpTierProtocol {
public:
    // Takes over the accepted socket: the reference added here is given back in End, and SetSink
    // directs the socket's messages to ProcessMsg. The key and the store are only borrowed and
    // must outlive the connection.
    cConnection(fwk::cService* service, EVP_PKEY* key, X509_STORE* trust, fwk::cMsg& accept)
        : fwk::cMessageSink(service, "bench"), m_key(key), m_trust(trust), m_tier(this) {
        m_socket = dynamic_cast<fwk::cTcpSocket*>(accept.GetChannel());
        m_socket->AddRef();
        m_socket->SetSink(this);
    }
    bool ProcessMsg(fwk::cMsg& msg) override {
        // The connect message starts the tier. From then on the bytes read go into it, and it
        // calls back through OnHttpRequest for a request and OnRawOut for bytes to send.
        if (msg == "TLS-SOCKET::CONNECT") {
            m_tier.Start(false, false);
        } else if (msg == "TLS-SOCKET::READ") {
            m_tier.RawIn(msg.GetObject<fwk::s_data>()->GetData());
        } else if (msg == "TLS-SOCKET::CLOSE" || msg == "TLS-SOCKET::ERROR") {
            End();
        }
        return true;
    }
    bool GetRandomNumber(fwk::cData& buffer, unsigned short count) override {
        std::vector<unsigned char> bytes(count);
        RAND_bytes(bytes.data(), count);
        buffer.Assign(bytes.data(), count);
        return true;
    }
    // Signs the finished hash as it is, with no digest set on the context. The first argument goes
    // unused because the server has just one key.
    bool SignHash(const std::string&, const fwk::cData& hash, fwk::cData& signature) override {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(m_key, nullptr);
        std::size_t length = 0;
        // With a null buffer, EVP_PKEY_sign only reports the largest size a signature can have.
        bool ok = EVP_PKEY_sign_init(context) == 1 && EVP_PKEY_sign(context, nullptr, &length, hash.Data(), hash.Size()) == 1;
        std::vector<unsigned char> bytes(length);
        ok = ok && EVP_PKEY_sign(context, bytes.data(), &length, hash.Data(), hash.Size()) == 1;
        EVP_PKEY_CTX_free(context);
        // The second call has set `length` to the real size. An ECDSA signature varies by a few
        // bytes, so the buffer may be longer than what is passed on.
        signature.Assign(bytes.data(), length);
        return ok;
    }
    // The chain check the crypto service makes, here against the run's CA, as nginx makes it.
    bool ReleaseSecurityContext(const fwk::cData* certs, unsigned int count) override {
        const unsigned char* bytes = certs[0].Data();
        X509* leaf = count > 0 ? d2i_X509(nullptr, &bytes, static_cast<long>(certs[0].Size())) : nullptr;
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        // No intermediate certificates are passed: MakeCertificates signs the client's certificate
        // directly with the CA, so the store alone completes the chain.
        const bool ok = leaf != nullptr && X509_STORE_CTX_init(context, m_trust, leaf, nullptr) == 1 &&
                        X509_verify_cert(context) == 1;
        X509_STORE_CTX_free(context);
        X509_free(leaf);
        return ok;
    }
    void OnTlsAuthenticationError(const std::string&) override {}
    // The response carries the id of the request it answers. Its body is the same "hello" that
    // StartNginx serves by default, so both servers send equal content.
    void OnHttpRequest(cHttpTier* tier) override {
        std::string id;
        tier->GetCurrentMessage()->GetRequestId(id);
        tier->SendHttpResponse(id, 200, "hello", "txt");
    }
    void OnHttpResponse(cHttpTier*) override {}
    void OnHttpError(cHttpTier*, const std::string&) override {}
    // Once End has dropped the socket, bytes the tier still hands over are discarded and reported
    // as 0 written.
    int OnRawOut(const fwk::cData& bytes) override { return m_socket != nullptr ? m_socket->Write(bytes) : 0; }
    void OnHttpClose(cHttpTier*) override { End(); }

private:
    // Can be reached from the socket's messages and from the tier's close callback. The null check
    // makes sure that the reference is released only once.
    void End() {
        m_tier.Stop();
        if (m_socket != nullptr) {
            m_socket->Close();
            m_socket->Release();
            m_socket = nullptr;
        }
        // Deleted by the server later: this call comes from the socket's own handler.
        m_gone = true;
    }

    EVP_PKEY* m_key;
    X509_STORE* m_trust;
    cHttpTier m_tier;
    fwk::cTcpSocket* m_socket = nullptr;
public:
    // Set by End and read by cServer::OnAccept, which then deletes the connection.
    bool m_gone = false;
};

// Accepts connections and owns them through `m_connections`; the key and the store belong to the
// caller and are lent to each connection.
class cServer : public fwk::cService {
public:
    cServer(EVP_PKEY* key, X509_STORE* trust) : m_key(key), m_trust(trust) {}
    // The name must equal names.accept in main, or accepted sockets never reach OnAccept.
    void InitMessageMap() override { AddEntry("TLS-SOCKET::ACCEPT", &cServer::OnAccept, nullptr); }
    void OnAccept(fwk::cMsg& msg) {
        // Connections of the bench are few; those that ended are swept here.
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->m_gone) {
                delete *it;
                // erase returns the next element, so only the other branch advances. The sweep
                // runs on accept alone: an ended connection stays in memory until the next one
                // arrives.
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
        m_connections.push_back(new cConnection(this, m_key, m_trust, msg));
    }

private:
    EVP_PKEY* m_key;
    X509_STORE* m_trust;
    std::vector<cConnection*> m_connections;
};

} // namespace

int main(int argc, char** argv) {
    int handshakes = 300;
    int requests = 5000;
    // Options come in pairs, so a last one without a value is ignored. A value that is no number
    // becomes 0 through atoi and ends in the usage message.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "-handshakes") == 0) {
            handshakes = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "-requests") == 0) {
            requests = std::atoi(argv[i + 1]);
        }
    }
    if (handshakes <= 0 || requests <= 0) {
        std::fprintf(stderr, "usage: tls_http [-handshakes N] [-requests N]\n");
        return 2;
    }
    // A writable array, because mkdtemp replaces the X's in place; afterwards it holds the
    // folder's path.
    char dirTemplate[] = "/tmp/tls_http.XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr || !MakeCertificates(dirTemplate)) {
        std::fprintf(stderr, "cannot make the certificates\n");
        return 1;
    }
    const std::string dir = dirTemplate;
    fwk::fwkProperties().SetStringForKey("trace.levels", "none");
    fwk::cTracepoint::Configure();

    EVP_PKEY* key = nullptr;
    if (FILE* file = std::fopen((dir + "/server.key").c_str(), "r")) {
        // Loaded before the fork, so the child has its own copy to sign with and the parent can
        // free its own at the end.
        key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
        std::fclose(file);
    }
    const unsigned short ourPort = FreePort();
    const int ours = fork();
    // The child never leaves this block: it exits when it cannot listen, or serves until the
    // parent kills it.
    if (ours == 0) {
        X509_STORE* trust = X509_STORE_new();
        X509_STORE_load_file(trust, (dir + "/ca.pem").c_str());
        cServer service(key, trust);
        fwk::cTlsSession::Params params;
        params.factory = protocols::cTlsSessionSM::TlsSessionFactory;
        // This file holds just the certificate. The private key goes through cServer to each
        // connection, for SignHash.
        params.credentialsFile = dir + "/server.pem";
        params.label = "hantls";
        params.logLevel = 0;
        fwk::cTcpSocket::MessageNames names;
        // These are the strings that InitMessageMap and ProcessMsg compare with, so a change here
        // has to be made there too.
        names.accept = "TLS-SOCKET::ACCEPT";
        names.connect = "TLS-SOCKET::CONNECT";
        names.close = "TLS-SOCKET::CLOSE";
        names.read = "TLS-SOCKET::READ";
        names.error = "TLS-SOCKET::ERROR";
        auto* server = new fwk::cTcpServer<fwk::cTcpSocket>(&service, fwk::s_socket_addr("127.0.0.1", ourPort), nullptr);
        // Parameters and names are set before Listen, so they are in place for the first
        // connection.
        server->SetTlsParams(params);
        server->SetMessageNames(names);
        if (server->Listen() != 0) {
            // _exit skips the exit handlers and stdio buffers inherited from the parent. The
            // parent learns of the failure when WaitForPort gives up.
            _exit(1);
        }
        for (;;) {
            service.RunOnce(-1);
        }
    }
    const unsigned short nginxPort = FreePort();
    const int nginx = StartNginx(dir, nginxPort);

    int status = 1;
    SSL_CTX* context = ClientContext(dir + "/client.pem", dir + "/client.key", dir + "/ca.pem");
    // The path does not matter: our server answers without looking at it, and nginx has a single
    // location that matches all paths.
    const std::string request = "GET /pux/kmb/ HTTP/1.1\r\nHost: box\r\n\r\n";
    Figures our;
    Figures theirs;
    if (!WaitForPort(ourPort) || !WaitForPort(nginxPort)) {
        std::fprintf(stderr, "a server did not start (nginx log: %s/nginx-error.log)\n", dir.c_str());
    } else if (!Measure(context, ourPort, handshakes, requests, request, our)) {
        std::fprintf(stderr, "our server failed\n");
    } else if (!Measure(context, nginxPort, handshakes, requests, request, theirs)) {
        std::fprintf(stderr, "nginx failed\n");
    } else {
        std::printf("TLS 1.2 ECDHE-ECDSA-AES256-SHA384 P-256, client certificates, %d handshakes, %d requests\n",
                    handshakes, requests);
        std::printf("%-22s %14s %22s\n", "", "handshakes/s", "keep-alive request us");
        std::printf("%-22s %14.1f %22.1f\n", "ours (tier + GnuTLS)", our.handshakesPerSecond, our.requestUs);
        std::printf("%-22s %14.1f %22.1f\n", "nginx", theirs.handshakesPerSecond, theirs.requestUs);
        // The two ratios read in opposite directions. 900 against 1000 handshakes gives 0.90 and
        // 60 against 50 us gives 1.20, and both mean that ours is slower.
        std::printf("%-22s %14.2f %22.2f\n", "ours / nginx", our.handshakesPerSecond / theirs.handshakesPerSecond,
                    our.requestUs / theirs.requestUs);
        status = 0;
    }
    SSL_CTX_free(context);
    EVP_PKEY_free(key);
    for (const int pid : {ours, nginx}) {
        // A failed fork or spawn leaves -1, and kill with -1 would signal every process this user
        // may signal.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Removed only after both servers have been reaped, so neither still writes into the folder.
    Run({"/bin/rm", "-rf", dir});
    return status;
}
