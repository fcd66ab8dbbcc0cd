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
#include "han_box.h"
#include "relay_chain.h"
#include "rounds.h"
#include "tls_bench.h"

#include "fwk/fwk.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwktest/Process.h"
#include "journalio/journalio.h"

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace benchtls;
using namespace hanbench;

namespace {

const char* const kDevice = "LCB0000000001";
const char* const kGetPath = "/pux/kmb/cls/relays?method=relay-status-all";
const char* const kPostPath = "/pux/kmb/cls/relays?method=relay-switch-all";
const char* const kPostBody = "<envelope-pux-in xmlns=\"urn:schema-smgw:kmb-2-0\"><relay-switch-all>"
                              "<relay_s1 state=\"on\" priority=\"1\" duration=\"inf\" activationDelay=\"0s\"/>"
                              "</relay-switch-all></envelope-pux-in>";
// The records the log "system" holds at most (its factory profile).
constexpr int kFullAuditLog = 20000;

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
