/*
 * Prepares a temporary folder with configuration files and free ports, runs a service control
 * manager from it as a child process, and offers helpers that issue client certificates, measure
 * memory and fill the audit log. The constructor of cBox does all the preparation and keeps in
 * m_ok whether the configuration could be selected; Start then launches the manager on the written
 * box.conf, and Stop ends it. MakeClient signs with CA files in the same folder, so those have to
 * exist first. The free functions work on the process id, address or file they are given and not
 * on a cBox.
 */
#include "han_box.h"

#include "journalio/ILogClientProtocol.h"
#include "journalio/cLogClient.h"
#include "peertest/BoxConf.h"
#include "peertest/CryptPeer.h"
#include "tls_bench.h"

#include "fwk/cData.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <vector>

using namespace benchtls;

namespace hanbench {

namespace {
std::string Sap(unsigned short port) {
    return "127.0.0.1:" + std::to_string(port);
}

// A failed prepare or step leaves the count at -1, which the caller's comparison with a target of
// zero or more takes as not yet full, so a failed read costs it just another turn of its loop.
long long SystemRecords(sqlite3* db) {
    sqlite3_stmt* select = nullptr;
    long long count = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM records WHERE domain = 'system'", -1, &select,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(select) == SQLITE_ROW) {
        count = sqlite3_column_int64(select, 0);
    }
    sqlite3_finalize(select);
    return count;
}

// Turns the client's callbacks into one flag that FillAuditLog polls; errors are ignored, so the
// wait loop sees nothing but that flag.
class cLogOwner : public logClient::ILogClientProtocol {
public:
    void OnConnect(logClient::cLogClient*) override { connected = true; }
    void OnClose(logClient::cLogClient*) override { connected = false; }
    void OnError(logClient::cLogClient*, const std::string&) override {}
    bool connected = false;
};
} // namespace

cBox::cBox() {
    ::mkdir(F("board").c_str(), 0755);
    ::mkdir(F("config").c_str(), 0755);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(F("config/flowhost-rights")) << "ADMIN * /pux/kmb\n";
    servicePort = FreePort();
    std::ofstream(F("defaults.xml"))
        << "<defaults><han-profile version=\"2\" id=\"service\"><enable>true</enable>"
           "<ip-port>"
        << servicePort << "</ip-port></han-profile></defaults>";
    // A crontab program that does nothing: the relay manager's tables stay here.
    std::ofstream(F("crontab")) << "#!/bin/sh\nexit 0\n";
    ::chmod(F("crontab").c_str(), 0755);
    m_scmSap = Sap(FreePort());
    saps.clear();
    // The addresses are all chosen before any arguments are put together, because the services are
    // told each other's: kmbprocessor gets six of them besides its own.
    for (const char* name :
         {"crypt", "log", "linkward", "keyward", "switchyard", "kmbprocessor", "homeward"}) {
        saps[name] = Sap(FreePort());
    }
    std::map<std::string, std::string> added;
    for (const auto& entry : saps) {
        // This assignment has to come before the += lines below, which extend it. Each piece
        // starts with a space, so that they join into one string of separate arguments.
        added[entry.first] = " -" + entry.first + ".sap " + entry.second + " -bus.reconnect-ms 50";
    }
    const std::string crypt = " -crypt.sap " + saps["crypt"];
    added["crypt"] += " -crypt.hash-iterations " + std::string(peertest::kTestHashIterations) +
                      " -log.sap " + saps["log"];
    added["log"] += crypt;
    added["keyward"] += crypt + " -keyward.hash-iterations 1000 -log.sap " + saps["log"];
    added["kmbprocessor"] += crypt + " -keyward.sap " + saps["keyward"] + " -switchyard.sap " +
                             saps["switchyard"] + " -hanclient.sap " + saps["homeward"] +
                             " -log.sap " + saps["log"] + " -linkward.sap " + saps["linkward"] +
                             " -flowhost.defaults-file " + F("defaults.xml");
    added["switchyard"] += " -log.sap " + saps["log"] + " -switchtable.cronfile " +
                           F("switchtable.cron") + " -switchtable.crondlog " + F("crond.log") +
                           " -switchtable.crontab " + F("crontab");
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
    // The text is written even when the selection failed, and Start does not look at m_ok, so a
    // caller has to ask Ok() first.
    std::ofstream(F("box.conf")) << conf.text;
    m_runLevels = conf.runLevels;
}

bool cBox::Start(bool wait) {
    try {
        scm = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/scm",
            std::vector<std::string>{"-config", F("box.conf"), "-scm.sap", m_scmSap,
                                     "-trace.levels", "1"});
    } catch (const std::exception& error) {
        // Returning lets the folder go with the box.
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
    // Without wait, true means no more than that the process was created. With it, the line looked
    // for carries the number of run levels from the configuration: 5 levels wait for "scm: run
    // level 5 reached".
    return !wait || scm->WaitForOutput("scm: run level " + std::to_string(m_runLevels) + " reached",
                                       1, 60000);
}

// The reset makes a second call do nothing, so the destructor may follow an explicit Stop, and
// Start can make a new process afterwards.
void cBox::Stop() {
    if (scm) {
        scm->Stop(SIGTERM, 15000);
        scm.reset();
    }
}

// The steps are joined by &&, so the first failure skips the rest: a P-256 key with its signing
// request, a certificate signed by the CA, then the user's registration with it. The name is also
// the stem of the files, so using it again writes over the earlier ones.
bool cBox::MakeClient(const std::string& name, const std::string& role, const std::string& serial) {
    return Run({"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt",
                "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", F(name + ".key"), "-out",
                F(name + ".csr"), "-subj", "/CN=" + name}) &&
           Run({"/usr/bin/openssl", "x509", "-req", "-in", F(name + ".csr"), "-CA",
                F("keys/crypt-ca.cert.pem"), "-CAkey", F("keys/crypt-ca.key.pem"), "-set_serial",
                serial, "-days", "2", "-out", F(name + ".pem")}) &&
           peertest::AddUser(root.Path(), name, role, "unused-" + name, F(name + ".pem"));
}

std::map<std::string, long> Memory(int scm) {
    std::map<std::string, long> memory{{"scm", fwktest::ResidentKiB(scm)}};
    for (const auto& [name, pid] : fwktest::ChildPids(scm)) {
        memory[name] = fwktest::ResidentKiB(pid);
    }
    return memory;
}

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
    if (owner.connected &&
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (int i = 0; i < records; ++i) {
            client.CreateAuditRecord("system", "info", "Log.Read", "han_bench", fwk::cData(),
                                     "filler " + std::to_string(i));
        }
        const double start = NowUs();
        // Creating the records does not show that they are in the file, so the service keeps
        // running while the count is read back, for at most 120e6 us, or two minutes. Earlier
        // records count too: with 300 present and a target of 1000, the loop can end after 700 new
        // ones.
        while (!full && NowUs() - start < 120e6) {
            service.RunOnce(5);
            full = SystemRecords(db) >= records;
        }
    }
    // Also needed after a failed open, which can still leave a handle; when there was no
    // connection db is null and the call does nothing.
    sqlite3_close(db);
    client.Stop();
    return full;
}

} // namespace hanbench
