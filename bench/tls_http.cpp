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

namespace {

double NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

int Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool Run(const std::vector<std::string>& arguments) {
    const int pid = Spawn(arguments);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeCertificates(const std::string& dir) {
    const std::string ec = "ec_paramgen_curve:prime256v1";
    bool ok = Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                   dir + "/ca.key", "-out", dir + "/ca.pem", "-subj", "/CN=bench-ca", "-days", "1"});
    for (const std::string name : {"server", "client"}) {
        ok = ok && Run({"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                        dir + "/" + name + ".key", "-out", dir + "/" + name + ".csr", "-subj", "/CN=" + name});
        ok = ok && Run({"/usr/bin/openssl", "x509", "-req", "-in", dir + "/" + name + ".csr", "-CA", dir + "/ca.pem",
                        "-CAkey", dir + "/ca.key", "-set_serial", "2", "-days", "1", "-out", dir + "/" + name + ".pem"});
    }
    return ok;
}

unsigned short FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// One connection of our server: the socket's sink and TLS protocol, answering every
// request with "hello". It ends itself when the connection goes.
class cConnection : public fwk::cMessageSink, public fwk::ITlsProtocol, public IHttpTierProtocol {
public:
    cConnection(fwk::cService* service, EVP_PKEY* key, X509_STORE* trust, fwk::cMsg& accept)
        : fwk::cMessageSink(service, "bench"), m_key(key), m_trust(trust), m_tier(this) {
        m_socket = dynamic_cast<fwk::cTcpSocket*>(accept.GetChannel());
        m_socket->AddRef();
        m_socket->SetSink(this);
    }
    bool ProcessMsg(fwk::cMsg& msg) override {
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
    bool SignHash(const std::string&, const fwk::cData& hash, fwk::cData& signature) override {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(m_key, nullptr);
        std::size_t length = 0;
        bool ok = EVP_PKEY_sign_init(context) == 1 && EVP_PKEY_sign(context, nullptr, &length, hash.Data(), hash.Size()) == 1;
        std::vector<unsigned char> bytes(length);
        ok = ok && EVP_PKEY_sign(context, bytes.data(), &length, hash.Data(), hash.Size()) == 1;
        EVP_PKEY_CTX_free(context);
        signature.Assign(bytes.data(), length);
        return ok;
    }
    // The chain check the crypto service makes, here against the run's CA, as nginx makes it.
    bool ReleaseSecurityContext(const fwk::cData* certs, unsigned int count) override {
        const unsigned char* bytes = certs[0].Data();
        X509* leaf = count > 0 ? d2i_X509(nullptr, &bytes, static_cast<long>(certs[0].Size())) : nullptr;
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        const bool ok = leaf != nullptr && X509_STORE_CTX_init(context, m_trust, leaf, nullptr) == 1 &&
                        X509_verify_cert(context) == 1;
        X509_STORE_CTX_free(context);
        X509_free(leaf);
        return ok;
    }
    void OnTlsAuthenticationError(const std::string&) override {}
    void OnHttpRequest(cHttpTier* tier) override {
        std::string id;
        tier->GetCurrentMessage()->GetRequestId(id);
        tier->SendHttpResponse(id, 200, "hello", "txt");
    }
    void OnHttpResponse(cHttpTier*) override {}
    void OnHttpError(cHttpTier*, const std::string&) override {}
    int OnRawOut(const fwk::cData& bytes) override { return m_socket != nullptr ? m_socket->Write(bytes) : 0; }
    void OnHttpClose(cHttpTier*) override { End(); }

private:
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
    bool m_gone = false;
};

class cServer : public fwk::cService {
public:
    cServer(EVP_PKEY* key, X509_STORE* trust) : m_key(key), m_trust(trust) {}
    void InitMessageMap() override { AddEntry("TLS-SOCKET::ACCEPT", &cServer::OnAccept, nullptr); }
    void OnAccept(fwk::cMsg& msg) {
        // Connections of the bench are few; those that ended are swept here.
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->m_gone) {
                delete *it;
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

struct Figures {
    double handshakesPerSecond = 0;
    double requestUs = 0;
};

SSL_CTX* ClientContext(const std::string& dir) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(context, "ECDHE-ECDSA-AES256-SHA384");
    SSL_CTX_set1_groups_list(context, "P-256");
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_use_certificate_file(context, (dir + "/client.pem").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, (dir + "/client.key").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_load_verify_locations(context, (dir + "/ca.pem").c_str(), nullptr);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return context;
}

SSL* Open(SSL_CTX* context, unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return nullptr;
    }
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1) {
        SSL_free(ssl);
        close(fd);
        return nullptr;
    }
    return ssl;
}

void Shut(SSL* ssl) {
    const int fd = SSL_get_fd(ssl);
    SSL_shutdown(ssl);
    SSL_free(ssl);
    close(fd);
}

// One request and its whole response (headers and the Content-Length body).
bool Request(SSL* ssl) {
    static const char kRequest[] = "GET /pux/kmb/ HTTP/1.1\r\nHost: box\r\n\r\n";
    if (SSL_write(ssl, kRequest, sizeof kRequest - 1) <= 0) {
        return false;
    }
    std::string response;
    char buffer[4096];
    for (;;) {
        const std::size_t end = response.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::size_t at = response.find("Content-Length: ");
            const std::size_t length = at == std::string::npos ? 0 : std::strtoul(response.c_str() + at + 16, nullptr, 10);
            if (response.size() >= end + 4 + length) {
                return true;
            }
        }
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        response.append(buffer, static_cast<std::size_t>(got));
    }
}

bool Measure(SSL_CTX* context, unsigned short port, int handshakes, int requests, Figures& figures) {
    double start = NowUs();
    for (int i = 0; i < handshakes; ++i) {
        SSL* ssl = Open(context, port);
        if (ssl == nullptr) {
            return false;
        }
        Shut(ssl);
    }
    figures.handshakesPerSecond = handshakes / ((NowUs() - start) / 1e6);
    SSL* ssl = Open(context, port);
    if (ssl == nullptr || !Request(ssl)) {
        return false;
    }
    start = NowUs();
    for (int i = 0; i < requests; ++i) {
        if (!Request(ssl)) {
            Shut(ssl);
            return false;
        }
    }
    figures.requestUs = (NowUs() - start) / requests;
    Shut(ssl);
    return true;
}

bool WaitForPort(unsigned short port) {
    for (int i = 0; i < 200; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (up) {
            return true;
        }
        usleep(20000);
    }
    return false;
}

int StartNginx(const std::string& dir, unsigned short port) {
    std::ofstream conf(dir + "/nginx.conf");
    conf << "daemon off; master_process off; worker_processes 1; error_log " << dir << "/nginx-error.log; pid " << dir
         << "/nginx.pid;\nevents { worker_connections 64; }\nhttp { access_log off;\n"
         << " client_body_temp_path " << dir << "; proxy_temp_path " << dir << "; fastcgi_temp_path " << dir
         << "; uwsgi_temp_path " << dir << "; scgi_temp_path " << dir << ";\n"
         << " server { listen 127.0.0.1:" << port << " ssl; keepalive_requests 1000000;\n"
         << "  ssl_certificate " << dir << "/server.pem; ssl_certificate_key " << dir << "/server.key;\n"
         << "  ssl_protocols TLSv1.2; ssl_ciphers ECDHE-ECDSA-AES256-SHA384; ssl_ecdh_curve prime256v1;\n"
         << "  ssl_client_certificate " << dir << "/ca.pem; ssl_verify_client on;\n"
         << "  ssl_session_cache off; ssl_session_tickets off;\n"
         << "  location / { default_type text/plain; return 200 \"hello\"; } } }\n";
    conf.close();
    return Spawn({"/usr/sbin/nginx", "-p", dir, "-e", dir + "/nginx-error.log", "-c", dir + "/nginx.conf"});
}

} // namespace

int main(int argc, char** argv) {
    int handshakes = 300;
    int requests = 5000;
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
        key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
        std::fclose(file);
    }
    const unsigned short ourPort = FreePort();
    const int ours = fork();
    if (ours == 0) {
        X509_STORE* trust = X509_STORE_new();
        X509_STORE_load_file(trust, (dir + "/ca.pem").c_str());
        cServer service(key, trust);
        fwk::cTlsSession::Params params;
        params.factory = protocols::cTlsSessionSM::TlsSessionFactory;
        params.credentialsFile = dir + "/server.pem";
        params.label = "hantls";
        params.logLevel = 0;
        fwk::cTcpSocket::MessageNames names;
        names.accept = "TLS-SOCKET::ACCEPT";
        names.connect = "TLS-SOCKET::CONNECT";
        names.close = "TLS-SOCKET::CLOSE";
        names.read = "TLS-SOCKET::READ";
        names.error = "TLS-SOCKET::ERROR";
        auto* server = new fwk::cTcpServer<fwk::cTcpSocket>(&service, fwk::s_socket_addr("127.0.0.1", ourPort), nullptr);
        server->SetTlsParams(params);
        server->SetMessageNames(names);
        if (server->Listen() != 0) {
            _exit(1);
        }
        for (;;) {
            service.RunOnce(-1);
        }
    }
    const unsigned short nginxPort = FreePort();
    const int nginx = StartNginx(dir, nginxPort);

    int status = 1;
    SSL_CTX* context = ClientContext(dir);
    Figures our;
    Figures theirs;
    if (!WaitForPort(ourPort) || !WaitForPort(nginxPort)) {
        std::fprintf(stderr, "a server did not start (nginx log: %s/nginx-error.log)\n", dir.c_str());
    } else if (!Measure(context, ourPort, handshakes, requests, our)) {
        std::fprintf(stderr, "our server failed\n");
    } else if (!Measure(context, nginxPort, handshakes, requests, theirs)) {
        std::fprintf(stderr, "nginx failed\n");
    } else {
        std::printf("TLS 1.2 ECDHE-ECDSA-AES256-SHA384 P-256, client certificates, %d handshakes, %d requests\n",
                    handshakes, requests);
        std::printf("%-22s %14s %22s\n", "", "handshakes/s", "keep-alive request us");
        std::printf("%-22s %14.1f %22.1f\n", "ours (tier + GnuTLS)", our.handshakesPerSecond, our.requestUs);
        std::printf("%-22s %14.1f %22.1f\n", "nginx", theirs.handshakesPerSecond, theirs.requestUs);
        std::printf("%-22s %14.2f %22.2f\n", "ours / nginx", our.handshakesPerSecond / theirs.handshakesPerSecond,
                    our.requestUs / theirs.requestUs);
        status = 0;
    }
    SSL_CTX_free(context);
    EVP_PKEY_free(key);
    for (const int pid : {ours, nginx}) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Run({"/bin/rm", "-rf", dir});
    return status;
}
