// The HAN GET of every relay's status through homeward, the processor host and its
// SQLite store, beside nginx serving the same bytes on the same suite with client
// certificates, measured in the same run, and their ratios; the memory (RSS) of every
// box process idle and after the requests; the time from the start of the service
// control manager to the first answered HAN request; and homeward's memory over many
// HAN sessions of one request each, which stays flat when no session leaks.
//
//   han_bench [-requests N] [-handshakes N] [-sessions N]
//
// The box's programs are taken from BOX_BIN_DIR, else from this program's folder.
//
// The whole box runs from box.conf under the service control manager from the build's
// bin folder, on free loopback ports in a temporary folder, with the factory HAN
// profile "service" put on a free port by a defaults file. Needs openssl and nginx.
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "peertest/BoxConf.h"
#include "peertest/CryptPeer.h"
#include "tls_bench.h"

#include <signal.h>
#include <sys/stat.h>

#include <exception>
#include <map>
#include <memory>

using namespace benchtls;

namespace {

const char* const kDevice = "LCB0000000001";
const char* const kPath = "/pux/kmb/cls/relays?method=relay-status-all";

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
        std::map<std::string, std::string> saps;
        for (const char* name : {"crypt", "log", "linkward", "keyward", "switchyard", "kmbprocessor", "homeward"}) {
            saps[name] = Sap(FreePort());
        }
        std::map<std::string, std::string> added;
        for (const auto& entry : saps) {
            // No tracing: the box's processes write nothing while they are measured.
            added[entry.first] =
                " -" + entry.first + ".sap " + entry.second + " -bus.reconnect-ms 50 -trace.levels none";
        }
        const std::string crypt = " -crypt.sap " + saps["crypt"];
        added["crypt"] += " -crypt.hash-iterations " + std::string(peertest::kTestHashIterations);
        added["log"] += crypt;
        added["keyward"] += crypt + " -keyward.hash-iterations 1000";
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
                                           {{"bin", fwktest::BinDir()},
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
    // An administrator's client certificate of the box's CA (made on the first start).
    bool MakeClient() {
        return Run({"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", F("admin.key"), "-out", F("admin.csr"), "-subj", "/CN=admin"}) &&
               Run({"/usr/bin/openssl", "x509", "-req", "-in", F("admin.csr"), "-CA", F("keys/crypt-ca.cert.pem"),
                    "-CAkey", F("keys/crypt-ca.key.pem"), "-set_serial", "9", "-days", "2", "-out",
                    F("admin.pem")}) &&
               peertest::AddUser(root.Path(), "admin", "ADMIN", "unused-admin", F("admin.pem"));
    }

    fwktest::TempDir root;
    std::unique_ptr<fwktest::ChildProcess> scm;
    unsigned short servicePort = 0;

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
    int requests = 10000;
    int handshakes = 200;
    int sessions = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "-requests") == 0) {
            requests = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "-handshakes") == 0) {
            handshakes = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "-sessions") == 0) {
            sessions = std::atoi(argv[i + 1]);
        }
    }
    if (requests <= 0 || handshakes <= 0 || sessions <= 0) {
        std::fprintf(stderr, "usage: han_bench [-requests N] [-handshakes N] [-sessions N]\n");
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
    const std::string request = std::string("GET ") + kPath + " HTTP/1.1\r\nHost: " + kDevice +
                                "\r\nDevice-ID: " + kDevice + "\r\n\r\n";
    int status = 1;
    int nginx = -1;
    {
        cBox box;
        // The first start makes the box's keys, CA and database; the client is made of
        // that CA, then the box starts again and is timed to its first answer.
        if (!box.Ok() || !box.Start(true) || !box.MakeClient()) {
            std::fprintf(stderr, "the box did not start%s\n", box.scm ? box.scm->Output().c_str() : "");
            return 1;
        }
        box.Stop();
        SSL_CTX* context = ClientContext(box.F("admin.pem"), box.F("admin.key"), box.F("keys/crypt-ca.cert.pem"));
        const double start = NowUs();
        if (!box.Start(false)) {
            SSL_CTX_free(context);
            return 1;
        }
        double firstUs = -1;
        std::string body;
        // Bounded: a minute of tries.
        for (int i = 0; i < 1200 && firstUs < 0; ++i) {
            if (SSL* ssl = Open(context, box.servicePort)) {
                if (Request(ssl, request, &body)) {
                    firstUs = NowUs() - start;
                }
                Shut(ssl);
            }
            if (firstUs < 0) {
                usleep(50000);
            }
        }
        // nginx serves the same bytes with its own certificates of the same kind.
        const std::string dir = box.F("nginx");
        ::mkdir(dir.c_str(), 0755);
        std::ofstream(dir + "/body") << body;
        const unsigned short nginxPort = FreePort();
        if (firstUs >= 0 && MakeCertificates(dir)) {
            nginx = StartNginx(dir, nginxPort,
                               "default_type application/json; root " + dir + "; try_files /body =404;");
        }
        SSL_CTX* nginxContext = ClientContext(dir + "/client.pem", dir + "/client.key", dir + "/ca.pem");
        Figures ours;
        Figures theirs;
        if (firstUs < 0) {
            std::fprintf(stderr, "no HAN answer within a minute\n");
        } else if (nginx <= 0 || !WaitForPort(nginxPort)) {
            std::fprintf(stderr, "nginx did not start (log: %s/nginx-error.log)\n", dir.c_str());
        } else {
            sleep(1);
            const std::map<std::string, long> idle = Memory(box.scm->Pid());
            if (!Measure(context, box.servicePort, handshakes, requests, request, ours)) {
                std::fprintf(stderr, "the box failed\n");
            } else if (!Measure(nginxContext, nginxPort, handshakes, requests, request, theirs)) {
                std::fprintf(stderr, "nginx failed\n");
            } else {
                const std::map<std::string, long> after = Memory(box.scm->Pid());
                std::printf("GET %s, %zu-byte body\n", kPath, body.size());
                std::printf("TLS 1.2 ECDHE-ECDSA-AES256-SHA384 P-256, client certificates, %d handshakes, "
                            "%d keep-alive requests\n",
                            handshakes, requests);
                std::printf("%-34s %14s %22s\n", "", "handshakes/s", "keep-alive request us");
                std::printf("%-34s %14.1f %22.1f\n", "box (homeward, flowhost, SQLite)", ours.handshakesPerSecond,
                            ours.requestUs);
                std::printf("%-34s %14.1f %22.1f\n", "nginx (same bytes)", theirs.handshakesPerSecond,
                            theirs.requestUs);
                std::printf("%-34s %14.2f %22.2f\n", "box / nginx", ours.handshakesPerSecond / theirs.handshakesPerSecond,
                            ours.requestUs / theirs.requestUs);
                std::printf("start of scm to first answered HAN request: %.0f ms\n", firstUs / 1000);
                PrintMemory(idle, after, requests);
                status = Soak(context, box, sessions, request) ? 0 : 1;
            }
        }
        SSL_CTX_free(nginxContext);
        SSL_CTX_free(context);
        if (nginx > 0) {
            kill(nginx, SIGKILL);
            waitpid(nginx, nullptr, 0);
        }
        // The box stops and its folder goes with it.
    }
    return status;
}
