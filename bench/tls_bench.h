// Helpers the TLS benchmarks share: certificates for a run, free ports, an OpenSSL
// client with the box's one suite and a client certificate, handshake and keep-alive
// measurement, and nginx on the same suite.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <pwd.h>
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

namespace benchtls {

// Microseconds on the monotonic clock, for differences only.
inline double NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Starts a program with its output discarded and returns its pid, or -1 when it could not be
// started. It does not wait: the caller has to reap the child, as Run does.
inline int Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // posix_spawn wants non-const pointers. They point into `arguments`, which outlives the
        // call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // No search along PATH takes place, so the first argument must be a full path.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline bool Run(const std::vector<std::string>& arguments) {
    const int pid = Spawn(arguments);
    int status = 0;
    // The pid is tested first because waitpid with -1 would wait for whichever child ends next. A
    // program killed by a signal counts as failed, like one with a nonzero exit status.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes a self-signed CA, then a key, a request and a CA-signed certificate each for "server" and
// "client". StartNginx and the callers of ClientContext rely on these file names. The keys have no
// passphrase, so loading them never prompts, and after the first failure `ok` skips the remaining
// commands.
inline bool MakeCertificates(const std::string& dir) {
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

// Binding to port 0 lets the kernel choose, and getsockname tells what it chose. The socket is
// closed again, so the port is not reserved for the caller.
inline unsigned short FreePort() {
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

// Filled in by Measure in two steps: when the request part fails, the handshake figure may already
// be set.
struct Figures {
    double handshakesPerSecond = 0;
    double requestUs = 0;
};

// The caller owns the context and frees it with SSL_CTX_free, after the connections made from it.
inline SSL_CTX* ClientContext(const std::string& cert, const std::string& key, const std::string& ca) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // Minimum and maximum are both TLS 1.2 because the cipher list below governs only versions up
    // to 1.2; TLS 1.3 has its own suites and could be negotiated in its place.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(context, "ECDHE-ECDSA-AES256-SHA384");
    SSL_CTX_set1_groups_list(context, "P-256");
    // No sessions are cached, so each connection pays for a full handshake.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_use_certificate_file(context, cert.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_load_verify_locations(context, ca.c_str(), nullptr);
    // The handshake fails unless the server's certificate leads to `ca`.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return context;
}

// Connects over loopback and completes the handshake. On failure it cleans up and returns null;
// otherwise the connection is the caller's, to be ended with Shut.
inline SSL* Open(SSL_CTX* context, unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Without this, small writes could be held back until earlier data is acknowledged, and that
    // delay would show up in the latencies.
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
        // SSL_set_fd leaves the descriptor with its caller, so SSL_free does not close it and
        // close has to follow.
        SSL_free(ssl);
        close(fd);
        return nullptr;
    }
    return ssl;
}

inline void Shut(SSL* ssl) {
    // The descriptor must be fetched before SSL_free. SSL_shutdown is called once, which sends the
    // closing alert without waiting for the peer's.
    const int fd = SSL_get_fd(ssl);
    SSL_shutdown(ssl);
    SSL_free(ssl);
    close(fd);
}

// One request and its whole response (headers and the Content-Length body), which
// must have a 2xx status unless any status is taken; the body in *body when given.
inline bool Request(SSL* ssl, const std::string& request, std::string* body = nullptr, bool anyStatus = false) {
    if (SSL_write(ssl, request.data(), static_cast<int>(request.size())) <= 0) {
        return false;
    }
    std::string response;
    char buffer[4096];
    for (;;) {
        const std::size_t end = response.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::size_t at = response.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", and without that header the body counts as
            // empty. With the blank line at offset 60 and a length of 5, the response is complete
            // at 60 + 4 + 5 = 69 bytes.
            const std::size_t length = at == std::string::npos ? 0 : std::strtoul(response.c_str() + at + 16, nullptr, 10);
            if (response.size() >= end + 4 + length) {
                // The first ten characters include the leading digit of the status, so 200 to 299
                // pass.
                const bool ok = anyStatus || response.compare(0, 10, "HTTP/1.1 2") == 0;
                if (body != nullptr) {
                    // A refusal shows its status line and reason.
                    *body = ok ? response.substr(end + 4, length) : response;
                }
                return ok;
            }
        }
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        // This includes the peer closing the connection before the announced length has arrived.
        if (got <= 0) {
            return false;
        }
        response.append(buffer, static_cast<std::size_t>(got));
    }
}

// Times handshakes on fresh connections first, then requests on a single kept-alive one. It stops
// at the first failure.
inline bool Measure(SSL_CTX* context, unsigned short port, int handshakes, int requests, const std::string& request,
             Figures& figures) {
    double start = NowUs();
    for (int i = 0; i < handshakes; ++i) {
        SSL* ssl = Open(context, port);
        if (ssl == nullptr) {
            return false;
        }
        Shut(ssl);
    }
    // Microseconds to seconds: 300 handshakes in 1,500,000 us are 200 per second. Opening and
    // closing the TCP connection is included.
    figures.handshakesPerSecond = handshakes / ((NowUs() - start) / 1e6);
    SSL* ssl = Open(context, port);
    // The first request is not timed, so the figure below leaves out the handshake and whatever a
    // connection's first request costs.
    if (ssl == nullptr || !Request(ssl, request)) {
        return false;
    }
    start = NowUs();
    for (int i = 0; i < requests; ++i) {
        if (!Request(ssl, request)) {
            Shut(ssl);
            return false;
        }
    }
    // A mean over the requests, not a median, so one slow request raises it.
    figures.requestUs = (NowUs() - start) / requests;
    Shut(ssl);
    return true;
}

// Tries up to 200 times with 20 ms between, so about 4 seconds when nothing listens. Only TCP is
// tried: the server sees a connection that closes without a handshake.
inline bool WaitForPort(unsigned short port) {
    for (int i = 0; i < 200; ++i) {
        // Each try gets a new socket, since one whose connect failed cannot portably be used
        // again.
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

// nginx on the suite with client certificates of dir's CA; location is the body of
// its one "location /" block. One worker is the process started; more are the children
// of that master process, running as this program's user.
inline int StartNginx(const std::string& dir, unsigned short port,
               const std::string& location = "default_type text/plain; return 200 \"hello\";",
               int workers = 1) {
    std::ofstream conf(dir + "/nginx.conf");
    if (workers > 1) {
        // Started as root, nginx would run its workers under its built-in default user unless the
        // configuration names another.
        const passwd* user = getpwuid(geteuid());
        conf << "master_process on; worker_processes " << workers << ";";
        if (user != nullptr) {
            conf << " user " << user->pw_name << ";";
        }
    } else {
        conf << "master_process off; worker_processes 1;";
    }
    // "daemon off" keeps nginx in the spawned process, so the returned pid stays the one to stop.
    // The high keepalive_requests keeps nginx from closing the connection in the middle of a long
    // run, and the temporary paths keep its files inside `dir`.
    conf << " daemon off; error_log " << dir << "/nginx-error.log; pid " << dir
         << "/nginx.pid;\nevents { worker_connections 64; }\nhttp { access_log off;\n"
         << " client_body_temp_path " << dir << "; proxy_temp_path " << dir << "; fastcgi_temp_path " << dir
         << "; uwsgi_temp_path " << dir << "; scgi_temp_path " << dir << ";\n"
         << " server { listen 127.0.0.1:" << port << " ssl; keepalive_requests 1000000;\n"
         << "  ssl_certificate " << dir << "/server.pem; ssl_certificate_key " << dir << "/server.key;\n"
         << "  ssl_protocols TLSv1.2; ssl_ciphers ECDHE-ECDSA-AES256-SHA384; ssl_ecdh_curve prime256v1;\n"
         << "  ssl_client_certificate " << dir << "/ca.pem; ssl_verify_client on;\n"
         << "  ssl_session_cache off; ssl_session_tickets off;\n"
         << "  location / { " << location << " } } }\n";
    // Closed explicitly so that the whole configuration is on disk before nginx reads it.
    conf.close();
    // -e sets the log for errors that come before the configuration is read. A pid does not mean
    // that nginx is listening yet; WaitForPort tells that.
    return Spawn({"/usr/sbin/nginx", "-p", dir, "-e", dir + "/nginx-error.log", "-c", dir + "/nginx.conf"});
}

} // namespace benchtls
