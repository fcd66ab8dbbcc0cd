// A HAN request through the whole box beside nginx serving the same bytes on the
// same suite with client certificates, measured in the same run, with their ratios:
// the keep-alive GET of every relay's status and the POST that switches a relay, each
// as wall time and CPU time per request (every box process's share and nginx's); the
// POST once more on a second box whose audit log holds its 20000 records; the same GET
// through three bare processes that only pass its bytes along, as the box's three do
// (the floor of a request with three processes in a row on this machine); a peer that
// connects for each request (a new connection and one GET) and handshakes alone; 8
// peers at once on keep-alive connections, in requests per second, beside nginx with
// one worker and with as many workers as the box has CPUs (and the peers' own CPU time,
// which tells when they and not the server set the pace); an administrator's GET while
// a user without any rights keeps the box busy.
//
// Every comparison is taken in rounds after a warm-up round: what is compared (box and
// nginx, the full and the empty audit log, loaded and unloaded, a POST and a GET) takes
// turns within each round, so that the shared machine's changing load falls on both,
// and the ratio of each round is printed with the median and range. The goals are
// printed beside the figures, judged on those medians. Then the memory (RSS) of every
// box process idle and after the requests, the time from the start of the service
// control manager to the first answered HAN request, and homeward's memory over many
// HAN sessions of one request each, which stays flat when no session leaks.
//
//   han_bench [-requests N] [-handshakes N] [-rounds N] [-sessions N]
//
// The box's programs are taken from BOX_BIN_DIR, else from this program's folder.
// Needs openssl and nginx.
//
// The bench's peers run on a CPU of their own, as a client on another machine would:
// the last CPU this program may use. The boxes, nginx and the bare relays are started
// on the others, and the box's configuration places its processes within them.
#include "han_box.h"
#include "han_peers.h"
#include "nginx_server.h"
#include "relay_chain.h"
#include "rounds.h"
#include "tls_bench.h"

#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/fwk.h"
#include "fwktest/Process.h"
#include "journalio/journalio.h"

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace benchtls;
using namespace hanbench;

namespace {

const char* const kDevice = "LCB0000000001";
const char* const kGetPath = "/pux/kmb/cls/relays?method=relay-status-all";
const char* const kPostPath = "/pux/kmb/cls/relays?method=relay-switch-all";
const char* const kPostBody =
    "<envelope-pux-in xmlns=\"urn:schema-smgw:kmb-2-0\"><relay-switch-all>"
    "<relay_s1 state=\"on\" priority=\"1\" duration=\"inf\" activationDelay=\"0s\"/>"
    "</relay-switch-all></envelope-pux-in>";
// The records the log "system" holds at most (its factory profile).
constexpr int kFullAuditLog = 20000;
// The peers that send at once.
constexpr int kPeers = 8;

using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

void PrintMemory(const std::map<std::string, long>& idle, const std::map<std::string, long>& after,
                 int requests) {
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

// The CPUs a process (0: this thread) may run on.
cpu_set_t Cpus(int pid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ::sched_getaffinity(pid, sizeof set, &set);
    return set;
}

// Binds this thread, and so every thread and process it starts from now on.
void RunOn(const cpu_set_t& set) {
    ::sched_setaffinity(0, sizeof set, &set);
}

// The CPUs of `all` that are not in `taken`.
cpu_set_t Without(const cpu_set_t& all, const cpu_set_t& taken) {
    cpu_set_t rest = all;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &taken)) {
            CPU_CLR(cpu, &rest);
        }
    }
    return rest;
}

// The last CPU of a set alone; empty when the set is.
cpu_set_t LastOf(const cpu_set_t& set) {
    cpu_set_t last;
    CPU_ZERO(&last);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (CPU_ISSET(cpu, &set)) {
            CPU_SET(cpu, &last);
            break;
        }
    }
    return last;
}

// Sessions of one request each, a new TLS connection every time: homeward's memory
// after a first round that settles its allocator, and after `sessions` more. A session
// that leaks shows as growth in proportion to the sessions.
bool Soak(SSL_CTX* context, const cBox& box, int sessions, const std::string& request) {
    const int homeward = fwktest::ChildPids(box.scm->Pid())["homeward"];
    const int settle = sessions / 4 + 1;
    if (homeward <= 0 || !OneRequestConnections(context, box.servicePort, request, settle)) {
        std::fprintf(stderr, "homeward did not answer every session\n");
        return false;
    }
    const long before = fwktest::ResidentKiB(homeward);
    if (!OneRequestConnections(context, box.servicePort, request, sessions)) {
        std::fprintf(stderr, "homeward did not answer every session\n");
        return false;
    }
    const long after = fwktest::ResidentKiB(homeward);
    std::printf("homeward RSS over %d HAN sessions of one request each (after %d to settle): "
                "%ld KiB before, %ld KiB after, after / before %.3f\n",
                sessions, settle, before, after,
                static_cast<double>(after) / static_cast<double>(before));
    return true;
}

// The box started and timed to its first answer, which is the body nginx serves; -1
// when no answer came within a minute.
double TimeToFirstAnswer(cBox& box, SSL_CTX* context, const std::string& get, std::string& body) {
    const double start = NowUs();
    if (!box.Start(false)) {
        return -1;
    }
    for (int i = 0; i < 1200; ++i) {
        if (SSL* ssl = Open(context, box.servicePort)) {
            const bool answered = Request(ssl, get, &body);
            Shut(ssl);
            if (answered) {
                return NowUs() - start;
            }
        }
        usleep(50000);
    }
    return -1;
}

// The bench's own CPU time per wall time in each round after the warm-up: near 1 on its
// one CPU, the bench and not the server sets the pace.
double Busy(const std::vector<double>& ownCpuUs, const Series& series) {
    std::vector<double> busy;
    for (std::size_t i = 0; i < series.size() && i + 1 < ownCpuUs.size(); ++i) {
        busy.push_back(ownCpuUs[i + 1] / series[i].wallUs);
    }
    return Median(busy);
}

struct Options {
    int requests;
    int handshakes;
    int rounds;
    int sessions;
};

int Bench(const Options& options) {
    const int requests = options.requests;
    const int handshakes = options.handshakes;
    const int rounds = options.rounds;
    const std::string head =
        " HTTP/1.1\r\nHost: " + std::string(kDevice) + "\r\nDevice-ID: " + kDevice + "\r\n";
    const std::string get = std::string("GET ") + kGetPath + head + "\r\n";
    const std::string post = std::string("POST ") + kPostPath + head +
                             "Content-Type: application/xml\r\nContent-Length: " +
                             std::to_string(std::strlen(kPostBody)) + "\r\n\r\n" + kPostBody;

    // The servers start on every CPU but the last, which stays the peers'.
    const cpu_set_t allowed = Cpus(0);
    if (CPU_COUNT(&allowed) > 1) {
        RunOn(Without(allowed, LastOf(allowed)));
    }
    // The box measured, and a second one whose audit log is filled. The first start
    // makes each box's keys, CA and database; the clients are made of that CA, then the
    // first box starts again and is timed to its first answer.
    cBox box;
    cBox fullBox;
    if (!box.Ok() || !fullBox.Ok() || !box.Start(true) || !fullBox.Start(true) ||
        !box.MakeClient("admin", "ADMIN", "9") || !box.MakeClient("guest", "CONSUMER", "10") ||
        !fullBox.MakeClient("admin", "ADMIN", "9")) {
        std::fprintf(stderr, "a box did not start%s%s\n", box.scm ? box.scm->Output().c_str() : "",
                     fullBox.scm ? fullBox.scm->Output().c_str() : "");
        return 1;
    }
    box.Stop();
    const std::string boxCa = box.F("keys/crypt-ca.cert.pem");
    const Context admin(ClientContext(box.F("admin.pem"), box.F("admin.key"), boxCa), SSL_CTX_free);
    const Context guest(ClientContext(box.F("guest.pem"), box.F("guest.key"), boxCa), SSL_CTX_free);
    const Context fullAdmin(ClientContext(fullBox.F("admin.pem"), fullBox.F("admin.key"),
                                          fullBox.F("keys/crypt-ca.cert.pem")),
                            SSL_CTX_free);
    std::string body;
    const double firstUs = TimeToFirstAnswer(box, admin.get(), get, body);
    if (firstUs < 0) {
        std::fprintf(stderr, "no HAN answer within a minute\n");
        return 1;
    }
    if (!FillAuditLog(fullBox.saps["log"], fullBox.F("log/audit.sqldb"), kFullAuditLog)) {
        std::fprintf(stderr, "failed: filling the audit log\n");
        return 1;
    }

    // nginx and the relays run where the box runs; the peers go to a CPU neither box uses.
    const cpu_set_t boxCpus = Cpus(box.scm->Pid());
    cpu_set_t serverCpus;
    const cpu_set_t fullBoxCpus = Cpus(fullBox.scm->Pid());
    CPU_OR(&serverCpus, &boxCpus, &fullBoxCpus);
    const cpu_set_t peerCpu = LastOf(Without(allowed, serverCpus));
    RunOn(boxCpus);
    const int workers = CPU_COUNT(&boxCpus);
    const std::string allWorkers =
        std::to_string(workers) + (workers == 1 ? " worker" : " workers");
    cNginx nginx(box.F("nginx"), body, 1);
    cNginx nginxAll(box.F("nginx-all"), body, workers);
    cRelayChain chain(body.size());
    RunOn(CPU_COUNT(&peerCpu) > 0 ? peerCpu : allowed);
    // A connection its server has closed fails the write, and the bench says which step
    // failed, rather than ending it silently. Set once every server has started, so that
    // none inherits it.
    ::signal(SIGPIPE, SIG_IGN);
    for (const cNginx* server : {&nginx, &nginxAll}) {
        if (!server->Ok()) {
            std::fprintf(stderr,
                         "nginx with %d worker(s) did not start (log: %s/nginx-error.log)\n",
                         server->Workers(), server->Dir().c_str());
            return 1;
        }
    }
    sleep(1);
    const std::map<std::string, long> idle = Memory(box.scm->Pid());
    const std::map<std::string, int> boxPids = fwktest::ChildPids(box.scm->Pid());
    const std::map<std::string, int> fullBoxPids = fwktest::ChildPids(fullBox.scm->Pid());
    const unsigned short port = box.servicePort;

    const auto keepAlive = [](SSL_CTX* context, unsigned short to, const std::string& request,
                              int count) {
        auto connection = std::make_shared<cKeepAlive>(context, to, request);
        return [connection, count] { return connection->Send(count); };
    };
    const int posts = std::max(1, requests / 4);
    const int perPeer = std::max(1, requests / kPeers);
    std::string failed;
    const auto step = [&failed](const char* what, bool done) {
        if (!done && failed.empty()) {
            failed = what;
        }
        return done;
    };

    Series boxHandshake, nginxHandshake, boxConnect, nginxConnect;
    bool ok = step(
        "new connections",
        Rounds(
            rounds,
            {{boxPids, handshakes, [&] { return Handshakes(admin.get(), port, handshakes); },
              boxHandshake},
             {nginx.Pids(), handshakes,
              [&] { return Handshakes(nginx.Client(), nginx.Port(), handshakes); }, nginxHandshake},
             {boxPids, handshakes,
              [&] { return OneRequestConnections(admin.get(), port, get, handshakes); },
              boxConnect},
             {nginx.Pids(), handshakes,
              [&] { return OneRequestConnections(nginx.Client(), nginx.Port(), get, handshakes); },
              nginxConnect}}));

    Series boxGet, nginxGet, floorGet, boxPost, fullPost, nginxPost;
    ok = ok &&
         step("keep-alive GET and POST",
              Rounds(rounds,
                     {{boxPids, requests, keepAlive(admin.get(), port, get, requests), boxGet},
                      {nginx.Pids(), requests,
                       keepAlive(nginx.Client(), nginx.Port(), get, requests), nginxGet},
                      {chain.Pids(), requests, [&] { return chain.Send(get, requests); }, floorGet},
                      {boxPids, posts, keepAlive(admin.get(), port, post, posts), boxPost},
                      {fullBoxPids, posts,
                       keepAlive(fullAdmin.get(), fullBox.servicePort, post, posts), fullPost},
                      {nginx.Pids(), posts, keepAlive(nginx.Client(), nginx.Port(), post, posts),
                       nginxPost}}));

    // The bench's own CPU time per request of each round, the warm-up's first.
    std::vector<double> boxPeersOwn, nginxPeersOwn, nginxAllPeersOwn;
    const auto peers = [&](SSL_CTX* context, unsigned short to, std::vector<double>& own) {
        auto group = std::make_shared<cPeers>(context, to, get, kPeers);
        return [group, &own, perPeer] {
            const bool done = group->Send(perPeer);
            own.push_back(group->OwnCpuUs());
            return done;
        };
    };
    Series boxPeers, nginxPeers, nginxAllPeers;
    ok = ok &&
         step("peers at once",
              Rounds(
                  rounds,
                  {{boxPids, perPeer * kPeers, peers(admin.get(), port, boxPeersOwn), boxPeers},
                   {nginx.Pids(), perPeer * kPeers,
                    peers(nginx.Client(), nginx.Port(), nginxPeersOwn), nginxPeers},
                   {nginxAll.Pids(), perPeer * kPeers,
                    peers(nginxAll.Client(), nginxAll.Port(), nginxAllPeersOwn), nginxAllPeers}}));

    // A user without any rights keeps two connections busy with requests the box refuses
    // while the administrator's GETs are timed; rounds with and without that load take turns.
    Series unloadedGet, loadedGet;
    double refusedPerSecond = 0;
    if (ok) {
        cRefusedLoad load(guest.get(), port, get, 2);
        const auto unloadedWork = keepAlive(admin.get(), port, get, requests);
        const auto loadedWork = keepAlive(admin.get(), port, get, requests);
        ok =
            step("box GET with and without load",
                 Rounds(rounds,
                        {{boxPids, requests, unloadedWork, unloadedGet},
                         {boxPids, requests, [&] { return load.During(loadedWork); }, loadedGet}}));
        refusedPerSecond = load.RefusedPerSecond();
    }
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", failed.c_str());
        return 1;
    }
    const std::map<std::string, long> after = Memory(box.scm->Pid());

    std::printf("TLS 1.2 ECDHE-ECDSA-AES256-SHA384 P-256, client certificates; %d rounds after a "
                "warm-up, what is compared taking turns in each round\n",
                rounds);
    std::printf("box, nginx and the bare relays on CPU %s; the bench's peers on CPU %s%s\n",
                fwktest::AllowedCpus(box.scm->Pid()).c_str(), fwktest::AllowedCpus(0).c_str(),
                CPU_COUNT(&peerCpu) > 0 ? "" : " (shared: no CPU of their own)");
    std::printf("GET %s (%zu-byte body), %d keep-alive requests a round\n", kGetPath, body.size(),
                requests);
    std::printf("POST %s, %d keep-alive requests a round, into an empty audit log and into a "
                "second box's full one\n",
                kPostPath, posts);
    std::printf("%d new connections a round, with one GET each or only their handshake\n",
                handshakes);
    std::printf("%d peers at once, %d keep-alive GETs each a round\n", kPeers, perPeer);
    std::printf("%-40s %9s %9s %7s %9s %9s %7s\n", "per request (us), medians", "box wall", "nginx",
                "ratio", "box CPU", "nginx", "ratio");
    const std::string peersLine = std::to_string(kPeers) + " peers' GET, nginx ";
    PrintSample("keep-alive GET", boxGet, nginxGet);
    PrintSample("GET through 3 bare relays", floorGet, nginxGet);
    PrintSample("keep-alive POST, audit log empty", boxPost, nginxPost);
    PrintSample("keep-alive POST, audit log full", fullPost, nginxPost);
    PrintSample("new connection + one GET", boxConnect, nginxConnect);
    PrintSample("handshake", boxHandshake, nginxHandshake);
    PrintSample((peersLine + "1 worker").c_str(), boxPeers, nginxPeers);
    PrintSample((peersLine + allWorkers).c_str(), boxPeers, nginxAllPeers);
    PrintShares("GET", boxGet);
    PrintShares("GET through 3 bare relays", floorGet);
    PrintShares("POST, audit log empty", boxPost);
    PrintShares("POST, audit log full", fullPost);
    PrintShares("new connection + one GET", boxConnect);
    PrintShares("handshake", boxHandshake);
    PrintShares((std::to_string(kPeers) + " peers' GET").c_str(), boxPeers);
    PrintShares("admin GET beside the user without rights", loadedGet);
    const auto rate = [](const Series& series) { return 1e6 / MedianOf(series).wallUs; };
    std::printf("requests/s with %d peers: box %.0f, nginx with 1 worker %.0f, with %s %.0f\n",
                kPeers, rate(boxPeers), rate(nginxPeers), allWorkers.c_str(), rate(nginxAllPeers));
    std::printf("  the peers' own CPU time per wall time (near 1 on one CPU: the peers set the "
                "pace): box %.2f, nginx with 1 worker %.2f, with %s %.2f\n",
                Busy(boxPeersOwn, boxPeers), Busy(nginxPeersOwn, nginxPeers), allWorkers.c_str(),
                Busy(nginxAllPeersOwn, nginxAllPeers));
    std::printf("admin GET beside a user without rights (%.0f refused requests/s): %.1f us, "
                "unloaded %.1f us\n",
                refusedPerSecond, MedianOf(loadedGet).wallUs, MedianOf(unloadedGet).wallUs);

    const auto wall = &Sample::wallUs;
    const auto cpu = &Sample::cpuUs;
    // A rate's ratio is the other way round from a time's.
    const std::vector<double> getWall = Ratios(boxGet, nginxGet, wall);
    const std::vector<double> getCpu = Ratios(boxGet, nginxGet, cpu);
    const std::vector<double> peersRate = Ratios(nginxPeers, boxPeers, wall);
    const std::vector<double> connectRate = Ratios(nginxConnect, boxConnect, wall);
    const std::vector<double> postGet = Ratios(boxPost, boxGet, wall);
    const std::vector<double> fullPostGet = Ratios(fullPost, boxGet, wall);
    const std::vector<double> handshakeRate = Ratios(nginxHandshake, boxHandshake, wall);
    const std::vector<double> fullEmpty = Ratios(fullPost, boxPost, cpu);
    const std::vector<double> loaded = Ratios(loadedGet, unloadedGet, wall);
    std::printf("%-48s %6s %16s   %s\n", "ratios of the rounds", "median", "lowest to highest",
                "each round");
    PrintRatios("keep-alive GET box / nginx, wall", getWall);
    PrintRatios("keep-alive GET box / nginx, CPU", getCpu);
    PrintRatios("keep-alive GET box / 3 bare relays, CPU", Ratios(boxGet, floorGet, cpu));
    PrintRatios("POST / GET wall, audit log empty", postGet);
    PrintRatios("POST / GET wall, audit log full", fullPostGet);
    PrintRatios("POST audit log full / empty, CPU", fullEmpty);
    PrintRatios("POST audit log full / empty, wall", Ratios(fullPost, boxPost, wall));
    PrintRatios("new connection + one GET, rate box / nginx", connectRate);
    PrintRatios("handshakes/s box / nginx", handshakeRate);
    PrintRatios(std::to_string(kPeers) + " peers' requests/s box / nginx 1 worker", peersRate);
    PrintRatios(std::to_string(kPeers) + " peers' requests/s box / nginx " + allWorkers,
                Ratios(nginxAllPeers, boxPeers, wall));
    PrintRatios("admin GET loaded / unloaded, wall", loaded);

    std::printf("goals (medians of the ratios of the rounds):\n");
    std::printf("  keep-alive GET at most 2.5x nginx in wall time and 3x in CPU: wall %.2f, CPU "
                "%.2f: %s\n",
                Median(getWall), Median(getCpu),
                Verdict(Median(getWall) <= 2.5 && Median(getCpu) <= 3));
    std::printf("  %d peers at once at least 0.5x the requests/s of nginx with one worker: %.2f: "
                "%s\n",
                kPeers, Median(peersRate), Verdict(Median(peersRate) >= 0.5));
    std::printf("  new connection + one GET at least 0.7x nginx's rate: %.2f: %s\n",
                Median(connectRate), Verdict(Median(connectRate) >= 0.7));
    std::printf("  POST at most 3x a GET's wall time: audit log empty %.2f, full %.2f: %s\n",
                Median(postGet), Median(fullPostGet),
                Verdict(Median(postGet) <= 3 && Median(fullPostGet) <= 3));
    std::printf("  handshakes at least 0.7x nginx's rate: %.2f: %s\n", Median(handshakeRate),
                Verdict(Median(handshakeRate) >= 0.7));
    std::printf("  a POST costs the same with an empty and a full audit log (CPU full / empty at "
                "most 1.2): %.2f: %s\n",
                Median(fullEmpty), Verdict(Median(fullEmpty) <= 1.2));
    std::printf("  admin under a rights-less peer's load at most 2x unloaded: %.2f: %s\n",
                Median(loaded), Verdict(Median(loaded) <= 2));
    std::printf("start of scm to first answered HAN request: %.0f ms\n", firstUs / 1000);
    PrintMemory(idle, after, requests);
    return Soak(admin.get(), box, options.sessions, get) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    journalIO::journalioInit();
    fwk::fwkProperties().SetStringForKey("trace.levels", "none");
    fwk::cTracepoint::Configure();
    const Options options{fwk::fwkProperties().GetArgInt32ForKey("requests", 2000),
                          fwk::fwkProperties().GetArgInt32ForKey("handshakes", 200),
                          fwk::fwkProperties().GetArgInt32ForKey("rounds", 5),
                          fwk::fwkProperties().GetArgInt32ForKey("sessions", 2000)};
    if (options.requests <= 0 || options.handshakes <= 0 || options.rounds <= 0 ||
        options.sessions <= 0) {
        std::fprintf(stderr,
                     "usage: han_bench [-requests N] [-handshakes N] [-rounds N] [-sessions N]\n");
        return 2;
    }
    // The box's programs sit beside this one unless BOX_BIN_DIR says otherwise.
    if (std::getenv("BOX_BIN_DIR") == nullptr) {
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string bin =
            length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string(".");
        bin = bin.substr(0, bin.rfind('/'));
        setenv("BOX_BIN_DIR", bin.c_str(), 1);
    }
    const int status = Bench(options);
    journalIO::journalioDeinit();
    return status;
}
