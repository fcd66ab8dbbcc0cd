/*
 * Runs a whole box in a temporary folder and talks to it as HAN clients do. The constructor picks
 * the ports and writes the input files, Configure writes box.conf, Start launches the service
 * control manager on it, and MakeClients then issues certificates from the CA the box has made; Up
 * does these in order. Requests go either through curl, one process for each, or through HanPeer,
 * which holds one TLS connection open and splits the responses out of its byte stream.
 */
#include "peertest/HanBox.h"

#include "peertest/BoxConf.h"
#include "peertest/CryptPeer.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwktest/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace peertest {

namespace {
// HanPeer sets the same version, cipher and curve through OpenSSL, where prime256v1 is also called
// P-256. A change here belongs there too.
const char* const kSuite[] = {
    "--tlsv1.2", "--tls-max", "1.2", "--ciphers", "ECDHE-ECDSA-AES256-SHA384",
    "--curves",  "prime256v1"};

std::string FreeSap() {
    return "127.0.0.1:" + std::to_string(fwktest::FreePort());
}

// A tool from the system's packages, run to its end; its exit code and output.
int Tool(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    // The first word names the program below /usr/bin and the others are its arguments, so the
    // list must not be empty.
    fwktest::ChildProcess child("/usr/bin/" + arguments[0],
                                std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    const int code = child.Wait(30000);
    if (output != nullptr) {
        *output = child.Output();
    }
    return code;
}

long long NowMs() {
    // A steady clock, so that setting the system time cannot stretch or cut a deadline.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

HanBox::HanBox(const std::string& rights) {
    ::mkdir(F("board").c_str(), 0755);
    ::mkdir(F("config").c_str(), 0755);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // any process reads it.
    std::ofstream(F("config/flowhost-rights")) << rights;
    // The factory HAN profile "service" listens on a free port, not the box's own.
    servicePort = std::to_string(fwktest::FreePort());
    SetHanProfiles("<han-profile version=\"2\" id=\"service\"><enable>true</enable><ip-port>" +
                   servicePort + "</ip-port></han-profile>");
    m_scmSap = FreeSap();
    // These must be the process names of the box configuration: Configure uses each both to select
    // the process and to form its "-<name>.sap" argument.
    for (const char* name : {"crypt", "log", "linkward", "event", "update", "keyward", "switchyard",
                             "kmbprocessor", "homeward"}) {
        m_saps[name] = FreeSap();
    }
}

HanBox::~HanBox() {
    Stop();
}

void HanBox::SetHanProfiles(const std::string& profiles) {
    // Opening the stream empties the file, so a later call replaces the constructor's profile.
    std::ofstream(F("defaults.xml")) << "<defaults>" << profiles << "</defaults>";
}

bool HanBox::Up(const std::string& boxConf, const std::map<std::string, std::string>& more) {
    // The order matters: Start needs box.conf and the run level from Configure, and MakeClients
    // needs the CA's key, which exists only once the crypto service has run. The first failure
    // skips the rest.
    return Configure(boxConf, more) && Start() && MakeClients();
}

bool HanBox::Configure(const std::string& boxConf, const std::map<std::string, std::string>& more) {
    std::map<std::string, std::string> added;
    for (const auto& entry : m_saps) {
        // Clients that find their peer not yet listening try again soon.
        added[entry.first] = " -" + entry.first + ".sap " + entry.second + " -bus.reconnect-ms 50";
    }
    // What follows tells each service where to find the peers it calls; without these arguments it
    // would not know the free ports chosen for this test.
    const std::string crypt = " -crypt.sap " + m_saps["crypt"];
    added["crypt"] += " -crypt.hash-iterations " + std::string(kTestHashIterations) + " -log.sap " +
                      m_saps["log"];
    added["log"] += crypt;
    added["event"] += crypt;
    added["keyward"] += crypt + " -keyward.hash-iterations 1000 -log.sap " + m_saps["log"];
    added["kmbprocessor"] += crypt + " -keyward.sap " + m_saps["keyward"] + " -switchyard.sap " +
                             m_saps["switchyard"] + " -hanclient.sap " + m_saps["homeward"] +
                             " -log.sap " + m_saps["log"] + " -linkward.sap " + m_saps["linkward"] +
                             " -update.sap " + m_saps["update"] + " -flowhost.defaults-file " +
                             F("defaults.xml");
    added["switchyard"] += " -log.sap " + m_saps["log"];
    added["homeward"] += crypt + " -log.sap " + m_saps["log"] + " -linkward.sap " +
                         m_saps["linkward"] + " -kmbprocessor.sap " + m_saps["kmbprocessor"];
    for (const auto& entry : more) {
        // Appended last. A process without an entry so far gets one here, and is thereby selected
        // from the box configuration as well.
        added[entry.first] += entry.second;
    }
    BoxConf conf;
    std::string error;
    if (!SelectFromBoxConf(boxConf,
                           {{"bin", fwktest::BinDir()},
                            {"scm.sap", m_scmSap},
                            {"sysk.root", m_root.Path()},
                            {"board.dir", F("board")},
                            {"trace.levels", "1"}},
                           added, conf, error)) {
        return false;
    }
    for (const auto& [name, words] : launchers) {
        // The line break and the closing space make the whole name match at the start of a line,
        // so "log" does not hit "process logger".
        const std::string line = "\nprocess " + name + " ";
        const std::size_t at = conf.text.find(line);
        if (at == std::string::npos) {
            return false;
        }
        // Goes in just before the program: "process log /bin/x" with the words "/usr/bin/env A=1"
        // becomes "process log /usr/bin/env A=1 /bin/x".
        conf.text.insert(at + line.size(), words + " ");
    }
    std::ofstream(F("box.conf")) << conf.text;
    // Start waits for the message that names this level.
    m_runLevels = conf.runLevels;
    return true;
}

bool HanBox::Start() {
    m_scm = std::make_unique<fwktest::ChildProcess>(
        fwktest::BinDir() + "/scm",
        std::vector<std::string>{"-config", F("box.conf"), "-scm.sap", m_scmSap, "-trace.levels",
                                 "1"},
        keepErrors ? F("scm.stderr") : "");
    // Nine sanitized processes making their keys and database: generous on a loaded
    // machine, still well inside the test's own time limit.
    return m_scm->WaitForOutput("scm: run level " + std::to_string(m_runLevels) + " reached", 1,
                                60000);
}

void HanBox::Stop() {
    // The destructor calls Stop too; after an earlier Stop, or without a Start, there is nothing
    // to end.
    if (m_scm) {
        m_scm->Stop(SIGTERM, 15000);
        m_scm.reset();
    }
}

std::string HanBox::RecordingCrontab() {
    // The script treats its first argument as "-l" or as the name of a file, whose content it adds
    // to "installed". Repeated installs therefore pile up there in order.
    std::ofstream(F("crontab")) << "#!/bin/sh\n[ \"$1\" = -l ] && exit 0\ncat \"$1\" >> '"
                                << F("installed") << "'\n";
    ::chmod(F("crontab").c_str(), 0755);
    return " -switchtable.crontab " + F("crontab");
}

std::string HanBox::Text(const std::string& name) const {
    fwk::cData bytes;
    // An unreadable file and an empty one both give "".
    return fwk::cFile::ReadAll(F(name), bytes) ? bytes.ToByteString() : "";
}

// Client certificates of the box's CA (made by the crypto service on its first start)
// for an administrator, a user without rights and a service user, and one of another CA.
bool HanBox::MakeClients() {
    // The second CA comes first because "stranger" is signed with it. -nodes leaves the keys
    // without a passphrase, so no tool stops to ask for one.
    const bool made = Tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                            "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", F("other.key"),
                            "-out", F("other.pem"), "-subj", "/CN=other", "-days", "2"}) == 0 &&
                      MakeClient("admin") && MakeClient("viewer") && MakeClient("service") &&
                      MakeClient("stranger", F("other.pem"), F("other.key"));
    // Users come after the certificates, as AddUser passes on the .pem file. "stranger" gets no
    // user.
    return made && AddUser("admin", "ADMIN") && AddUser("viewer", "CLS") &&
           AddUser("service", "SERVICE");
}

bool HanBox::MakeClient(const std::string& name, const std::string& issuer,
                        const std::string& issuerKey) {
    // Two steps: a new key with a signing request, then the issuer's signature on it. Without a
    // named issuer the box's own CA signs, so its files must exist by now.
    return Tool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", F(name + ".key"), "-out", F(name + ".csr"), "-subj",
                 "/CN=" + name}) == 0 &&
           Tool({"openssl", "x509", "-req", "-in", F(name + ".csr"), "-CA",
                 issuer.empty() ? F("keys/crypt-ca.cert.pem") : issuer, "-CAkey",
                 issuerKey.empty() ? F("keys/crypt-ca.key.pem") : issuerKey, "-set_serial", "9",
                 "-days", "2", "-out", F(name + ".pem")}) == 0;
}

bool HanBox::AddUser(const std::string& name, const std::string& role, const std::string& client) {
    // The qualifier is needed because this member hides the free function of the same name. These
    // clients show a certificate, so the password only fills the argument.
    return peertest::AddUser(m_root.Path(), name, role, "unused-" + name,
                             F((client.empty() ? name : client) + ".pem"));
}

std::string HanBox::Listen() const {
    fwktest::WaitForPort(static_cast<unsigned short>(std::stoi(servicePort)), 15000);
    return servicePort;
}

int HanBox::Curl(const std::string& port, const std::string& client, const std::string& path,
                 const std::vector<std::string>& options, std::string& body,
                 bool withDevice) const {
    // Each call its own body file: attacks call from several threads.
    static std::atomic<unsigned> calls{0};
    const std::string out = F("body-" + std::to_string(++calls));
    // --resolve sends the device's name to loopback, so the URL and the certificate check use that
    // name without any DNS. The body goes to a file with -o, which leaves the status from -w alone
    // on the standard output.
    std::vector<std::string> arguments = {
        "curl",       "-sS",
        "--max-time", "20",
        "--cacert",   F("keys/crypt-ca.cert.pem"),
        "--resolve",  std::string(kDevice) + ":" + port + ":127.0.0.1",
        "-o",         out,
        "-w",         "%{http_code}"};
    if (!client.empty()) {
        arguments.insert(arguments.end(),
                         {"--cert", F(client + ".pem"), "--key", F(client + ".key")});
    }
    if (withDevice) {
        arguments.insert(arguments.end(), {"-H", std::string("Device-ID: ") + kDevice});
    }
    // The caller's options follow the defaults, so for an option curl takes once, such as
    // --max-time, the caller's value wins.
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(path.compare(0, 4, "http") == 0
                            ? path
                            : "https://" + std::string(kDevice) + ":" + port + path);
    std::string output;
    const int code = Tool(arguments, &output);
    fwk::cData bytes;
    // curl may leave no file when there was no body to store; that reads as an empty body.
    body = fwk::cFile::ReadAll(out, bytes) ? bytes.ToByteString() : "";
    ::unlink(out.c_str());
    return code == 0 && !output.empty() ? std::atoi(output.c_str()) : -1;
}

std::vector<std::string> HanBox::Suite(std::vector<std::string> more) {
    std::vector<std::string> options(std::begin(kSuite), std::end(kSuite));
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

std::vector<std::string> HanBox::Post(const std::string& element) {
    // curl takes --data that begins with '@' as a file name; the envelope begins with '<', so it
    // is sent as written.
    return Suite({"-X", "POST", "-H", "Content-Type: application/xml", "--data",
                  HanPeer::Envelope(element)});
}

int HanBox::PostReached(const std::string& path, const std::string& element, std::string& body) {
    int status = -1;
    // At most 20 attempts with a quarter of a second after each, about 5 seconds of pauses. Any
    // other answer ends the loop, also a curl failure, whose body is empty; if none comes, the
    // last status is returned.
    for (int attempt = 0; attempt < 20; ++attempt) {
        status = Curl(Listen(), "admin", path, Post(element), body);
        if (body.find("not reachable") == std::string::npos) {
            break;
        }
        ::usleep(250000);
    }
    return status;
}

int ConnectFrom(const std::string& port, const std::string& source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // The port stays 0, so the kernel picks a free one; only the address is fixed.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<unsigned short>(std::stoi(port)));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Small requests leave at once instead of waiting to be joined with later bytes.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Five seconds bound a single blocking read or write. A read that runs out fails with EAGAIN,
    // which HanPeer::Ended tells apart from a closed connection.
    const timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    // The bind has to precede the connect, which would otherwise choose the source address itself.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

HanPeer::HanPeer(const HanBox& box, const std::string& client, const std::string& source) {
    // A peer the box has closed on is told by the write's result, not by a signal.
    ::signal(SIGPIPE, SIG_IGN);
    m_context = SSL_CTX_new(TLS_client_method());
    // Both limits are needed to pin TLS 1.2; the cipher list below does not govern TLS 1.3 suites.
    SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(m_context, TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(m_context, "ECDHE-ECDSA-AES256-SHA384");
    SSL_CTX_set1_groups_list(m_context, "P-256");
    // The files come from HanBox::MakeClient, so the box must be up and the client made before a
    // peer is built.
    SSL_CTX_use_certificate_file(m_context, box.F(client + ".pem").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(m_context, box.F(client + ".key").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_load_verify_locations(m_context, box.F("keys/crypt-ca.cert.pem").c_str(), nullptr);
    // The handshake fails unless the server's certificate leads to the box's CA.
    SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
    m_fd = ConnectFrom(box.Listen(), source);
    // m_ssl stays null here and after a failed handshake. Connected reports that, and Send and
    // Read then fail without touching the connection.
    if (m_fd < 0) {
        return;
    }
    m_ssl = SSL_new(m_context);
    SSL_set_fd(m_ssl, m_fd);
    if (SSL_connect(m_ssl) != 1) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
}

HanPeer::~HanPeer() {
    if (m_ssl != nullptr) {
        // Sends the close notice while the socket is still open. SSL_set_fd does not hand over the
        // descriptor, so it is closed separately below.
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    SSL_CTX_free(m_context);
}

bool HanPeer::Send(const std::string& bytes) {
    // In OpenSSL's default mode a blocking write succeeds only when everything is written, so any
    // other result is a failure.
    return m_ssl != nullptr && SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) ==
                                   static_cast<int>(bytes.size());
}

int HanPeer::Read(std::string& body, int timeoutMs, bool headOnly) {
    body.clear();
    // One deadline for the whole response, however many pieces it arrives in.
    const long long until = NowMs() + timeoutMs;
    while (m_ssl != nullptr) {
        // The buffer is searched before the socket is read, because the previous read may already
        // have brought this response along.
        const std::size_t end = m_buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::string head = m_buffer.substr(0, end + 4);
            const std::size_t at = head.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", which is matched in exactly this spelling.
            // Without it the response is taken to end with its headers.
            const std::size_t length = at == std::string::npos || headOnly
                                           ? 0
                                           : std::strtoul(head.c_str() + at + 16, nullptr, 10);
            // With the blank line found at 96 the head takes 100 bytes; a length of 20 then needs
            // 120 bytes in the buffer. Until then the loop reads on.
            if (m_buffer.size() >= end + 4 + length) {
                body = m_buffer.substr(end + 4, length);
                // Only this response is removed; bytes after it belong to the next one.
                m_buffer.erase(0, end + 4 + length);
                // In "HTTP/1.1 200 OK" the status starts at offset 9 and ends before 12; a shorter
                // head has no status to read.
                return head.size() > 12 ? std::atoi(head.c_str() + 9) : -1;
            }
        }
        // Bytes OpenSSL has already decrypted no longer show on the socket, so polling for them
        // could wait in vain.
        if (SSL_pending(m_ssl) == 0) {
            pollfd ready{m_fd, POLLIN, 0};
            const long long left = until - NowMs();
            if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) {
                return -1;
            }
        }
        char chunk[16384];
        // poll may report only part of a TLS record; the socket's own time limit then bounds this
        // read.
        const int got = SSL_read(m_ssl, chunk, sizeof chunk);
        if (got <= 0) {
            return -1;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return -1;
}

int HanPeer::Exchange(const std::string& request, std::string& body, int timeoutMs) {
    return Send(request) ? Read(body, timeoutMs) : -1;
}

bool HanPeer::Ended(int timeoutMs) {
    const long long until = NowMs() + timeoutMs;
    // A peer that never connected counts as ended. Bytes received here are not added to m_buffer,
    // so a response that arrives meanwhile is lost to Read.
    while (m_ssl != nullptr) {
        if (SSL_pending(m_ssl) == 0) {
            pollfd ready{m_fd, POLLIN, 0};
            const long long left = until - NowMs();
            if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) {
                return false;
            }
        }
        char chunk[16384];
        const int got = SSL_read(m_ssl, chunk, sizeof chunk);
        if (got > 0) {
            continue;
        }
        // A record that is not whole yet, or the socket's own read time-out, is no end.
        const int error = SSL_get_error(m_ssl, got);
        if (error != SSL_ERROR_WANT_READ &&
            !(error == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            return true;
        }
    }
    return true;
}

std::string HanPeer::Request(const std::string& method, const std::string& path,
                             const std::string& body, const std::vector<std::string>& headers) {
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: " + HanBox::kDevice +
                       "\r\nDevice-ID: " + HanBox::kDevice + "\r\n";
    for (const std::string& header : headers) {
        text += header + "\r\n";
    }
    // Without a body neither header is sent. A body of 20 bytes gives "Content-Length: 20",
    // counted in bytes, not characters.
    if (!body.empty()) {
        text += "Content-Type: application/xml\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n";
    }
    return text + "\r\n" + body;
}

std::string HanPeer::Envelope(const std::string& element) {
    // The element is put in unescaped, so it must already be well-formed XML; a test can also pass
    // broken text on purpose.
    return "<envelope-pux-in xmlns=\"urn:schema-smgw:kmb-2-0\">" + element + "</envelope-pux-in>";
}

} // namespace peertest
