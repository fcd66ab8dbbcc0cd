// A HAN request through the whole box beside nginx serving the same bytes on the
// same suite with client certificates, measured in the same run, with their ratios:
// handshakes per second; the keep-alive GET of every relay's status and the POST that
// switches a relay, each as wall time and CPU time per request (every box process's
// share and nginx's); the POST again once the audit log holds its 20000 records; an
// administrator's GET while a user without any rights keeps the box busy; the same GET
// through three bare processes that only pass its bytes along, as the box's three do
// (the floor of a request with three processes in a row on this machine). Every figure
// is the median of several rounds after a warm-up round; the box and what it is compared
// with take turns within each round, so that the shared machine's changing load falls on
// both. Then the memory (RSS) of every
// box process idle and after the requests, and the time from the start of the service
// control manager to the first answered HAN request, and homeward's memory over many
// HAN sessions of one request each, which stays flat when no session leaks. The goals
// are printed beside the figures.
//
//   han_bench [-requests N] [-handshakes N] [-rounds N] [-sessions N]
//
// The box's programs are taken from BOX_BIN_DIR, else from this program's folder.
//
// The whole box runs from box.conf under the service control manager from the build's
// bin folder, as a user gets it (the shipped work factor of the password hashes
// included, its processes tracing errors as scripts/run-box.sh has them), on free
// loopback ports in a temporary folder, with the factory HAN
// profile "service" put on a free port by a defaults file. Needs openssl and nginx.
// The box runs on the CPUs its configuration gives; nginx and the three bare processes
// run on the same ones, and the bench's own peers keep off them (as peers on other
// machines would), so each server has its CPUs to itself.
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "journalio/ILogClientProtocol.h"
#include "journalio/cLogClient.h"
#include "journalio/journalio.h"
#include "peertest/BoxConf.h"
#include "peertest/CryptPeer.h"
#include "tls_bench.h"

#include "fwk/cData.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/fwk.h"

#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace benchtls;

namespace {

const char* const kDevice = "LCB0000000001";
const char* const kGetPath = "/pux/kmb/cls/relays?method=relay-status-all";
const char* const kPostPath = "/pux/kmb/cls/relays?method=relay-switch-all";
const char* const kPostBody = "<envelope-pux-in xmlns=\"urn:schema-smgw:kmb-2-0\"><relay-switch-all>"
                              "<relay_s1 state=\"on\" priority=\"1\" duration=\"inf\" activationDelay=\"0s\"/>"
                              "</relay-switch-all></envelope-pux-in>";
// The records the log "system" holds at most (its factory profile).
constexpr int kFullAuditLog = 20000;

std::string Sap(unsigned short port) {
    return "127.0.0.1:" + std::to_string(port);
}

std::map<std::string, long> Memory(int scm) {
    std::map<std::string, long> memory{{"scm", fwktest::ResidentKiB(scm)}};
    for (const auto& [name, pid] : fwktest::ChildPids(scm)) {
        memory[name] = fwktest::ResidentKiB(pid);
    }
    return memory;
}

long long SystemRecords(sqlite3* db) {
    sqlite3_stmt* select = nullptr;
    long long count = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM records WHERE domain = 'system'", -1, &select, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(select) == SQLITE_ROW) {
        count = sqlite3_column_int64(select, 0);
    }
    sqlite3_finalize(select);
    return count;
}

class cLogOwner : public logClient::ILogClientProtocol {
public:
    void OnConnect(logClient::cLogClient*) override { connected = true; }
    void OnClose(logClient::cLogClient*) override { connected = false; }
    void OnError(logClient::cLogClient*, const std::string&) override {}
    bool connected = false;
};

class cBox {
public:
    cBox() {
        ::mkdir(F("board").c_str(), 0755);
        ::mkdir(F("config").c_str(), 0755);
        std::ofstream(F("config/flowhost-rights")) << "ADMIN * /pux/kmb\n";
        servicePort = FreePort();
        std::ofstream(F("defaults.xml")) << "<defaults><han-profile version=\"2\" id=\"service\"><enable>true</enable>"
                                            "<ip-port>"
                                         << servicePort << "</ip-port></han-profile></defaults>";
        // A crontab program that does nothing: the relay manager's tables stay here.
        std::ofstream(F("crontab")) << "#!/bin/sh\nexit 0\n";
        ::chmod(F("crontab").c_str(), 0755);
        m_scmSap = Sap(FreePort());
        saps.clear();
        for (const char* name : {"crypt", "log", "linkward", "keyward", "switchyard", "kmbprocessor", "homeward"}) {
            saps[name] = Sap(FreePort());
        }
        std::map<std::string, std::string> added;
        for (const auto& entry : saps) {
            added[entry.first] = " -" + entry.first + ".sap " + entry.second + " -bus.reconnect-ms 50";
        }
        const std::string crypt = " -crypt.sap " + saps["crypt"];
        added["crypt"] += " -crypt.hash-iterations " + std::string(peertest::kTestHashIterations) +
                " -log.sap " + saps["log"];
        added["log"] += crypt;
        added["keyward"] += crypt + " -keyward.hash-iterations 1000 -log.sap " + saps["log"];
        added["kmbprocessor"] += crypt + " -keyward.sap " + saps["keyward"] + " -switchyard.sap " +
                                 saps["switchyard"] + " -hanclient.sap " + saps["homeward"] + " -log.sap " +
                                 saps["log"] + " -linkward.sap " + saps["linkward"] + " -flowhost.defaults-file " +
                                 F("defaults.xml");
        added["switchyard"] += " -log.sap " + saps["log"] + " -switchtable.cronfile " + F("switchtable.cron") +
                               " -switchtable.crondlog " + F("crond.log") + " -switchtable.crontab " + F("crontab");
        added["homeward"] += crypt + " -log.sap " + saps["log"] + " -linkward.sap " + saps["linkward"] +
                             " -kmbprocessor.sap " + saps["kmbprocessor"];
        peertest::BoxConf conf;
        std::string error;
        m_ok = peertest::SelectFromBoxConf(BOX_CONF,
                                           // The trace levels scripts/run-box.sh gives: errors.
                                           {{"bin", fwktest::BinDir()},
                                            {"trace.levels", "1"},
                                            {"scm.sap", m_scmSap},
                                            {"sysk.root", root.Path()},
                                            {"board.dir", F("board")}},
                                           added, conf, error);
        if (!m_ok) {
            std::fprintf(stderr, "box.conf: %s\n", error.c_str());
        }
        std::ofstream(F("box.conf")) << conf.text;
        m_runLevels = conf.runLevels;
    }
    ~cBox() { Stop(); }
    bool Ok() const { return m_ok; }
    // Starts the service control manager; the whole box is up when it says so.
    bool Start(bool wait) {
        try {
            scm = std::make_unique<fwktest::ChildProcess>(
                fwktest::BinDir() + "/scm",
                std::vector<std::string>{"-config", F("box.conf"), "-scm.sap", m_scmSap, "-trace.levels", "1"});
        } catch (const std::exception& error) {
            // Returning lets the folder go with the box.
            std::fprintf(stderr, "%s\n", error.what());
            return false;
        }
        return !wait || scm->WaitForOutput("scm: run level " + std::to_string(m_runLevels) + " reached", 1, 60000);
    }
    void Stop() {
        if (scm) {
            scm->Stop(SIGTERM, 15000);
            scm.reset();
        }
    }
    std::string F(const std::string& name) const { return root.File(name); }
    // A user's client certificate of the box's CA (made on the first start), the user
    // known to the crypto service by it.
    bool MakeClient(const std::string& name, const std::string& role, const std::string& serial) {
        return Run({"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", F(name + ".key"), "-out", F(name + ".csr"), "-subj", "/CN=" + name}) &&
               Run({"/usr/bin/openssl", "x509", "-req", "-in", F(name + ".csr"), "-CA", F("keys/crypt-ca.cert.pem"),
                    "-CAkey", F("keys/crypt-ca.key.pem"), "-set_serial", serial, "-days", "2", "-out",
                    F(name + ".pem")}) &&
               peertest::AddUser(root.Path(), name, role, "unused-" + name, F(name + ".pem"));
    }

    fwktest::TempDir root;
    std::unique_ptr<fwktest::ChildProcess> scm;
    unsigned short servicePort = 0;
    std::map<std::string, std::string> saps;

private:
    std::string m_scmSap;
    int m_runLevels = 0;
    bool m_ok = false;
};

void PrintMemory(const std::map<std::string, long>& idle, const std::map<std::string, long>& after, int requests) {
    std::printf("%-16s %10s %14s\n", "RSS KiB", "idle", "after requests");
    long idleTotal = 0;
    long afterTotal = 0;
    for (const auto& [name, kb] : idle) {
        const auto found = after.find(name);
        const long later = found == after.end() ? -1 : found->second;
        std::printf("%-16s %10ld %14ld\n", name.c_str(), kb, later);
        idleTotal += kb;
        afterTotal += later;
    }
    std::printf("%-16s %10ld %14ld   (%d requests)\n", "total", idleTotal, afterTotal, requests);
}


// One sample of a measurement: wall time and CPU time per request (or per handshake),
// the CPU time split by process.
struct Sample {
    double wallUs = 0;
    double cpuUs = 0;
    std::map<std::string, double> cpuUsByProcess;
};

// CPU time a process (single-threaded, as every box process and nginx here) has used,
// in nanoseconds; 0 when it cannot be read.
long long CpuNs(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    return stat >> ns ? ns : 0;
}

// Runs `work`, which does `count` operations, and measures wall time and the CPU time
// of the given processes per operation.
bool Measure(const std::map<std::string, int>& pids, int count, const std::function<bool()>& work, Sample& sample) {
    std::map<std::string, long long> before;
    for (const auto& [name, pid] : pids) {
        before[name] = CpuNs(pid);
    }
    const double start = NowUs();
    if (!work()) {
        return false;
    }
    sample.wallUs = (NowUs() - start) / count;
    sample.cpuUs = 0;
    for (const auto& [name, pid] : pids) {
        const double us = static_cast<double>(CpuNs(pid) - before[name]) / 1e3 / count;
        sample.cpuUsByProcess[name] = us;
        sample.cpuUs += us;
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median of every figure over the rounds.
Sample MedianOf(const std::vector<Sample>& samples) {
    Sample median;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::map<std::string, std::vector<double>> byProcess;
    for (const Sample& sample : samples) {
        wall.push_back(sample.wallUs);
        cpu.push_back(sample.cpuUs);
        for (const auto& [name, us] : sample.cpuUsByProcess) {
            byProcess[name].push_back(us);
        }
    }
    median.wallUs = Median(wall);
    median.cpuUs = Median(cpu);
    for (const auto& [name, values] : byProcess) {
        median.cpuUsByProcess[name] = Median(values);
    }
    return median;
}

// Keep-alive requests on one connection, opened (and its first request answered)
// before anything is timed, so no handshake counts.
class cKeepAlive {
public:
    cKeepAlive(SSL_CTX* context, unsigned short port, std::string request)
        : m_ssl(Open(context, port)), m_request(std::move(request)), m_ok(m_ssl != nullptr) {
        Send(1);
    }
    ~cKeepAlive() {
        if (m_ssl != nullptr) {
            Shut(m_ssl);
        }
    }
    cKeepAlive(const cKeepAlive&) = delete;
    cKeepAlive& operator=(const cKeepAlive&) = delete;

    // `requests` requests, each answered with success.
    bool Send(int requests) {
        std::string body;
        for (int i = 0; i < requests && m_ok; ++i) {
            m_ok = Request(m_ssl, m_request, &body);
        }
        if (!m_ok) {
            std::fprintf(stderr, "a request was refused: %s\n", body.c_str());
        }
        return m_ok;
    }

private:
    SSL* m_ssl;
    std::string m_request;
    bool m_ok = false;
};

// The floor of the box's shape: a GET passes homeward, flowhost and switchyard, and each
// of them waits for its bytes and passes them on over loopback TCP. Three bare processes
// that do only that (plain TCP, no TLS, no work on the bytes) show what a request costs
// at least on this machine with three processes in a row.
// The CPUs a process may run on, printed as "0,3".
std::string CpuList(const cpu_set_t& set) {
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            list += (list.empty() ? "" : ",") + std::to_string(cpu);
        }
    }
    return list;
}

class cRelayChain {
public:
    explicit cRelayChain(std::size_t answerSize) {
        int listeners[kHops] = {};
        unsigned short ports[kHops] = {};
        for (int i = 0; i < kHops; ++i) {
            listeners[i] = Listen(ports[i]);
        }
        for (int i = 0; i < kHops; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // Only system calls from here: the bench's other threads may hold locks.
                Relay(listeners[i], i + 1 < kHops ? ports[i + 1] : 0, answerSize);
            }
            m_pids["relay " + std::to_string(i + 1)] = pid;
        }
        for (const int listener : listeners) {
            close(listener);
        }
        m_fd = Connect(ports[0]);
    }
    ~cRelayChain() {
        close(m_fd);
        for (const auto& [name, pid] : m_pids) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    cRelayChain(const cRelayChain&) = delete;
    cRelayChain& operator=(const cRelayChain&) = delete;

    const std::map<std::string, int>& Pids() const { return m_pids; }

    // `requests` requests through the chain, each answered whole.
    bool Send(const std::string& request, int requests) {
        static char answer[kMaxFrame];
        const std::uint32_t length = static_cast<std::uint32_t>(std::min(request.size(), kMaxFrame - 4));
        std::string frame(reinterpret_cast<const char*>(&length), 4);
        frame.append(request, 0, length);
        for (int i = 0; i < requests; ++i) {
            if (!WriteAll(m_fd, frame.data(), frame.size()) || ReadFrame(m_fd, answer) < 0) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr int kHops = 3;
    static constexpr std::size_t kMaxFrame = 65536;

    static int Listen(unsigned short& port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd, 1);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        return fd;
    }
    static int Connect(unsigned short port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
    }
    static bool WriteAll(int fd, const char* bytes, std::size_t size) {
        while (size > 0) {
            const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }
    // A frame of a 4-byte length and its bytes, as the bus has them; its whole size or -1.
    static long ReadFrame(int fd, char* buffer) {
        std::size_t have = 0;
        std::size_t want = 4;
        while (have < want) {
            const ssize_t got = recv(fd, buffer + have, kMaxFrame - have, 0);
            if (got <= 0) {
                return -1;
            }
            have += static_cast<std::size_t>(got);
            if (have >= 4) {
                std::uint32_t length = 0;
                std::memcpy(&length, buffer, 4);
                want = 4 + std::min<std::size_t>(length, kMaxFrame - 4);
            }
        }
        return static_cast<long>(have);
    }
    // One hop: what comes from upstream goes downstream and the answer back; the last
    // hop answers with `answerSize` bytes.
    [[noreturn]] static void Relay(int listener, unsigned short next, std::size_t answerSize) {
        static char buffer[kMaxFrame];
        const int up = accept(listener, nullptr, nullptr);
        const int down = next != 0 ? Connect(next) : -1;
        const int on = 1;
        setsockopt(up, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const std::uint32_t answer = static_cast<std::uint32_t>(std::min(answerSize, kMaxFrame - 4));
        for (;;) {
            long size = ReadFrame(up, buffer);
            if (size > 0 && down >= 0) {
                size = WriteAll(down, buffer, static_cast<std::size_t>(size)) ? ReadFrame(down, buffer) : -1;
            } else if (size > 0) {
                std::memcpy(buffer, &answer, 4);
                size = 4 + answer;
            }
            if (size <= 0 || !WriteAll(up, buffer, static_cast<std::size_t>(size))) {
                _exit(0);
            }
        }
    }

    std::map<std::string, int> m_pids;
    int m_fd = -1;
};

bool Handshakes(SSL_CTX* context, unsigned short port, int handshakes) {
    for (int i = 0; i < handshakes; ++i) {
        SSL* ssl = Open(context, port);
        if (ssl == nullptr) {
            return false;
        }
        Shut(ssl);
    }
    return true;
}

// One thing measured in rounds: its processes, its requests a round, the work of a
// round and the median it gets.
struct Contender {
    const std::map<std::string, int>& pids;
    int count;
    std::function<bool()> work;
    Sample& median;
};

// Rounds of measurements after a warm-up round of each contender; the contenders take
// turns within each round, so a passing load on the shared machine falls on all of them
// alike. Each gets the median of its rounds.
bool Rounds(int rounds, const std::vector<Contender>& contenders) {
    std::vector<std::vector<Sample>> samples(contenders.size());
    for (int i = 0; i <= rounds; ++i) {
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            Sample sample;
            if (!Measure(contenders[c].pids, contenders[c].count, contenders[c].work, sample)) {
                return false;
            }
            if (i > 0) {
                samples[c].push_back(sample);
            }
        }
    }
    for (std::size_t c = 0; c < contenders.size(); ++c) {
        contenders[c].median = MedianOf(samples[c]);
    }
    return true;
}

// Fills the log "system" to `records` records through the log service, as the box's
// services write them; true once the file holds them.
bool FillAuditLog(const std::string& logSap, const std::string& file, int records) {
    fwk::fwkProperties().SetStringForKey("log.sap", logSap);
    fwk::cService service;
    cLogOwner owner;
    logClient::cLogClient client(&service);
    client.SetProtocol(&owner);
    client.Start();
    for (int i = 0; i < 1000 && !owner.connected; ++i) {
        service.RunOnce(10);
    }
    sqlite3* db = nullptr;
    bool full = false;
    if (owner.connected && sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (int i = 0; i < records; ++i) {
            client.CreateAuditRecord("system", "info", "Log.Read", "han_bench", fwk::cData(),
                                     "filler " + std::to_string(i));
        }
        const double start = NowUs();
        while (!full && NowUs() - start < 120e6) {
            service.RunOnce(5);
            full = SystemRecords(db) >= records;
        }
    }
    sqlite3_close(db);
    client.Stop();
    return full;
}
void PrintSample(const char* what, const Sample& box, const Sample& nginx) {
    std::printf("%-30s %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f\n", what, box.wallUs, nginx.wallUs,
                box.wallUs / nginx.wallUs, box.cpuUs, nginx.cpuUs, box.cpuUs / nginx.cpuUs);
}

void PrintShares(const char* what, const Sample& sample) {
    std::printf("  %s CPU us per request by process:", what);
    for (const auto& [name, us] : sample.cpuUsByProcess) {
        if (us >= 0.05) {
            std::printf(" %s %.1f", name.c_str(), us);
        }
    }
    std::printf("\n");
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT met";
}

// Sessions of one request each, a new TLS connection every time: homeward's memory
// after a first round that settles its allocator, and after `sessions` more. A session
// that leaks shows as growth in proportion to the sessions.
bool Soak(SSL_CTX* context, const cBox& box, int sessions, const std::string& request) {
    auto run = [&](int count) {
        for (int i = 0; i < count; ++i) {
            SSL* ssl = Open(context, box.servicePort);
            const bool answered = ssl != nullptr && Request(ssl, request);
            if (ssl != nullptr) {
                Shut(ssl);
            }
            if (!answered) {
                return false;
            }
        }
        return true;
    };
    const int homeward = fwktest::ChildPids(box.scm->Pid())["homeward"];
    const int settle = sessions / 4 + 1;
    if (homeward <= 0 || !run(settle)) {
        std::fprintf(stderr, "homeward did not answer every session\n");
        return false;
    }
    const long before = fwktest::ResidentKiB(homeward);
    if (!run(sessions)) {
        std::fprintf(stderr, "homeward did not answer every session\n");
        return false;
    }
    const long after = fwktest::ResidentKiB(homeward);
    std::printf("homeward RSS over %d HAN sessions of one request each (after %d to settle): "
                "%ld KiB before, %ld KiB after, after / before %.3f\n",
                sessions, settle, before, after, static_cast<double>(after) / static_cast<double>(before));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    journalIO::journalioInit();
    fwk::fwkProperties().SetStringForKey("trace.levels", "none");
    fwk::cTracepoint::Configure();
    const int requests = fwk::fwkProperties().GetArgInt32ForKey("requests", 2000);
    const int handshakes = fwk::fwkProperties().GetArgInt32ForKey("handshakes", 200);
    const int rounds = fwk::fwkProperties().GetArgInt32ForKey("rounds", 5);
    const int sessions = fwk::fwkProperties().GetArgInt32ForKey("sessions", 2000);
    if (requests <= 0 || handshakes <= 0 || rounds <= 0 || sessions <= 0) {
        std::fprintf(stderr, "usage: han_bench [-requests N] [-handshakes N] [-rounds N] [-sessions N]\n");
        return 2;
    }
    // The box's programs sit beside this one unless BOX_BIN_DIR says otherwise.
    if (std::getenv("BOX_BIN_DIR") == nullptr) {
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string bin = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string(".");
        bin = bin.substr(0, bin.rfind('/'));
        setenv("BOX_BIN_DIR", bin.c_str(), 1);
    }
    const std::string head = " HTTP/1.1\r\nHost: " + std::string(kDevice) + "\r\nDevice-ID: " + kDevice + "\r\n";
    const std::string get = std::string("GET ") + kGetPath + head + "\r\n";
    const std::string post = std::string("POST ") + kPostPath + head +
                             "Content-Type: application/xml\r\nContent-Length: " +
                             std::to_string(std::strlen(kPostBody)) + "\r\n\r\n" + kPostBody;
    int status = 1;
    int nginx = -1;
    {
        cBox box;
        // The first start makes the box's keys, CA and database; the clients are made of
        // that CA, then the box starts again and is timed to its first answer.
        if (!box.Ok() || !box.Start(true) || !box.MakeClient("admin", "ADMIN", "9") ||
            !box.MakeClient("guest", "CONSUMER", "10")) {
            std::fprintf(stderr, "the box did not start%s\n", box.scm ? box.scm->Output().c_str() : "");
            return 1;
        }
        box.Stop();
        SSL_CTX* admin = ClientContext(box.F("admin.pem"), box.F("admin.key"), box.F("keys/crypt-ca.cert.pem"));
        SSL_CTX* guest = ClientContext(box.F("guest.pem"), box.F("guest.key"), box.F("keys/crypt-ca.cert.pem"));
        const double start = NowUs();
        if (!box.Start(false)) {
            SSL_CTX_free(admin);
            SSL_CTX_free(guest);
            return 1;
        }
        double firstUs = -1;
        std::string body;
        // Bounded: a minute of tries.
        for (int i = 0; i < 1200 && firstUs < 0; ++i) {
            if (SSL* ssl = Open(admin, box.servicePort)) {
                if (Request(ssl, get, &body)) {
                    firstUs = NowUs() - start;
                }
                Shut(ssl);
            }
            if (firstUs < 0) {
                usleep(50000);
            }
        }
        // nginx serves the same bytes with its own certificates of the same kind, and
        // answers a POST at once.
        const std::string dir = box.F("nginx");
        ::mkdir(dir.c_str(), 0755);
        std::ofstream(dir + "/body") << body;
        const unsigned short nginxPort = FreePort();
        if (firstUs >= 0 && MakeCertificates(dir)) {
            nginx = StartNginx(dir, nginxPort,
                               "default_type application/xml; root " + dir +
                                   "; if ($request_method = POST) { return 200 \"ok\"; } try_files /body =404;");
        }
        SSL_CTX* nginxContext = ClientContext(dir + "/client.pem", dir + "/client.key", dir + "/ca.pem");
        if (firstUs < 0) {
            std::fprintf(stderr, "no HAN answer within a minute\n");
        } else if (nginx <= 0 || !WaitForPort(nginxPort)) {
            std::fprintf(stderr, "nginx did not start (log: %s/nginx-error.log)\n", dir.c_str());
        } else {
            sleep(1);
            const std::map<std::string, long> idle = Memory(box.scm->Pid());
            const std::map<std::string, int> boxPids = fwktest::ChildPids(box.scm->Pid());
            const std::map<std::string, int> nginxPids{{"nginx", nginx}};
            const unsigned short port = box.servicePort;
            Sample boxHandshake, nginxHandshake, boxGet, nginxGet, floorGet, boxPost, nginxPost, boxPostFull,
                loadedGet, unloadedGet;
            cRelayChain chain(body.size());
            // nginx and the relays share the box's CPUs; this program's threads, made
            // from here on, keep to the rest.
            cpu_set_t boxCpus;
            CPU_ZERO(&boxCpus);
            ::sched_getaffinity(box.scm->Pid(), sizeof boxCpus, &boxCpus);
            ::sched_setaffinity(nginx, sizeof boxCpus, &boxCpus);
            for (const auto& [name, pid] : chain.Pids()) {
                ::sched_setaffinity(pid, sizeof boxCpus, &boxCpus);
            }
            cpu_set_t peerCpus;
            CPU_ZERO(&peerCpus);
            ::sched_getaffinity(0, sizeof peerCpus, &peerCpus);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &boxCpus)) {
                    CPU_CLR(cpu, &peerCpus);
                }
            }
            if (CPU_COUNT(&peerCpus) > 0) {
                ::sched_setaffinity(0, sizeof peerCpus, &peerCpus);
            }
            const auto handshakesOf = [&](SSL_CTX* context, unsigned short to) {
                return [=] { return Handshakes(context, to, handshakes); };
            };
            const auto keepAlive = [&](SSL_CTX* context, unsigned short to, const std::string& request, int count) {
                auto connection = std::make_shared<cKeepAlive>(context, to, request);
                return [connection, count] { return connection->Send(count); };
            };
            const int posts = std::max(1, requests / 4);
            std::string failed;
            const auto step = [&failed](const char* what, bool done) {
                if (!done && failed.empty()) {
                    failed = what;
                }
                return done;
            };
            const auto floor = [&] { return chain.Send(get, requests); };
            bool ok =
                step("handshakes", Rounds(rounds, {{boxPids, handshakes, handshakesOf(admin, port), boxHandshake},
                                                   {nginxPids, handshakes, handshakesOf(nginxContext, nginxPort),
                                                    nginxHandshake}})) &&
                step("GET", Rounds(rounds, {{boxPids, requests, keepAlive(admin, port, get, requests), boxGet},
                                            {nginxPids, requests,
                                             keepAlive(nginxContext, nginxPort, get, requests), nginxGet},
                                            {chain.Pids(), requests, floor, floorGet}})) &&
                step("POST", Rounds(rounds, {{boxPids, posts, keepAlive(admin, port, post, posts), boxPost},
                                             {nginxPids, posts, keepAlive(nginxContext, nginxPort, post, posts),
                                              nginxPost}}));
            ok = ok && step("filling the audit log",
                            FillAuditLog(box.saps["log"], box.F("log/audit.sqldb"), kFullAuditLog)) &&
                 step("box POST into the full audit log",
                      Rounds(rounds, {{boxPids, posts, keepAlive(admin, port, post, posts), boxPostFull}}));
            // A user without any rights keeps two connections busy with requests the box
            // refuses, while the administrator's GETs are timed; rounds with and without
            // that load take turns.
            // Paused load waits without waking anyone.
            std::mutex gate;
            std::condition_variable turn;
            bool loading = ok;
            bool flooding = false;
            const auto setLoad = [&](bool keep, bool flood) {
                {
                    std::lock_guard<std::mutex> lock(gate);
                    loading = keep;
                    flooding = flood;
                }
                turn.notify_all();
            };
            std::atomic<long> refused{0};
            double floodUs = 0;
            std::vector<std::thread> load;
            for (int i = 0; i < 2 && ok; ++i) {
                load.emplace_back([&] {
                    SSL* ssl = Open(guest, port);
                    for (;;) {
                        {
                            std::unique_lock<std::mutex> lock(gate);
                            turn.wait(lock, [&] { return !loading || flooding; });
                            if (!loading) {
                                break;
                            }
                        }
                        if (ssl == nullptr || !Request(ssl, get, nullptr, true)) {
                            break;
                        }
                        ++refused;
                    }
                    if (ssl != nullptr) {
                        Shut(ssl);
                    }
                });
            }
            const auto unloadedWork = keepAlive(admin, port, get, requests);
            const auto loadedWork = keepAlive(admin, port, get, requests);
            ok = ok && step("box GET with and without load",
                            Rounds(rounds, {{boxPids, requests, unloadedWork, unloadedGet},
                                            {boxPids, requests,
                                             [&] {
                                                 setLoad(true, true);
                                                 const double start = NowUs();
                                                 const bool done = loadedWork();
                                                 floodUs += NowUs() - start;
                                                 setLoad(true, false);
                                                 return done;
                                             },
                                             loadedGet}}));
            setLoad(false, false);
            for (std::thread& thread : load) {
                thread.join();
            }
            if (!ok) {
                std::fprintf(stderr, "failed: %s\n", failed.c_str());
            } else {
                const std::map<std::string, long> after = Memory(box.scm->Pid());
                std::printf("TLS 1.2 ECDHE-ECDSA-AES256-SHA384 P-256, client certificates; median of %d rounds "
                            "after a warm-up\n",
                            rounds);
                std::printf("box, nginx and the bare relays on CPU %s; the bench's peers on the others\n",
                            CpuList(boxCpus).c_str());
                std::printf("GET %s (%zu-byte body), %d keep-alive requests a round\n", kGetPath, body.size(),
                            requests);
                std::printf("POST %s, %d keep-alive requests a round\n", kPostPath, posts);
                std::printf("%-30s %10s %10s %8s %10s %10s %8s\n", "per request (us)", "box wall", "nginx", "ratio",
                            "box CPU", "nginx", "ratio");
                PrintSample("keep-alive GET", boxGet, nginxGet);
                PrintSample("GET through 3 bare relays", floorGet, nginxGet);
                PrintSample("keep-alive POST, audit empty", boxPost, nginxPost);
                PrintSample("keep-alive POST, audit full", boxPostFull, nginxPost);
                PrintSample("handshake", boxHandshake, nginxHandshake);
                PrintShares("GET", boxGet);
                PrintShares("GET through 3 bare relays", floorGet);
                std::printf("  box GET / 3 bare relays: wall %.2f, CPU %.2f\n", boxGet.wallUs / floorGet.wallUs,
                            boxGet.cpuUs / floorGet.cpuUs);
                PrintShares("POST, audit empty", boxPost);
                PrintShares("POST, audit full", boxPostFull);
                PrintShares("handshake", boxHandshake);
                const double boxRate = 1e6 / boxHandshake.wallUs;
                const double nginxRate = 1e6 / nginxHandshake.wallUs;
                std::printf("handshakes/s: box %.1f, nginx %.1f, box / nginx %.2f\n", boxRate, nginxRate,
                            boxRate / nginxRate);
                std::printf("admin GET beside a user without rights (%.0f refused requests/s): %.1f us, "
                            "unloaded %.1f us, loaded / unloaded %.2f\n",
                            static_cast<double>(refused) / (floodUs / 1e6), loadedGet.wallUs, unloadedGet.wallUs,
                            loadedGet.wallUs / unloadedGet.wallUs);
                PrintShares("admin GET beside the user without rights", loadedGet);
                const double getWall = boxGet.wallUs / nginxGet.wallUs;
                const double getCpu = boxGet.cpuUs / nginxGet.cpuUs;
                const double handshakeRatio = boxRate / nginxRate;
                const double postFullEmpty = boxPostFull.cpuUs / boxPost.cpuUs;
                const double loaded = loadedGet.wallUs / unloadedGet.wallUs;
                std::printf("goals:\n");
                std::printf("  keep-alive GET at most 3x nginx: wall %.2f, CPU %.2f: %s\n", getWall, getCpu,
                            Verdict(getWall <= 3 && getCpu <= 3));
                std::printf("  handshakes at least 0.7x nginx: %.2f: %s\n", handshakeRatio,
                            Verdict(handshakeRatio >= 0.7));
                std::printf("  POST costs the same with an empty and a full audit log: CPU full / empty %.2f, "
                            "wall %.2f: %s\n",
                            postFullEmpty, boxPostFull.wallUs / boxPost.wallUs, Verdict(postFullEmpty <= 1.2));
                std::printf("  admin under a rights-less peer's load at most 2x unloaded: %.2f: %s\n", loaded,
                            Verdict(loaded <= 2));
                std::printf("start of scm to first answered HAN request: %.0f ms\n", firstUs / 1000);
                PrintMemory(idle, after, requests);
                status = Soak(admin, box, sessions, get) ? 0 : 1;
            }
        }
        SSL_CTX_free(nginxContext);
        SSL_CTX_free(admin);
        SSL_CTX_free(guest);
        if (nginx > 0) {
            kill(nginx, SIGKILL);
            waitpid(nginx, nullptr, 0);
        }
        // The box stops and its folder goes with it.
    }
    journalIO::journalioDeinit();
    return status;
}
