#include "peertest/HanBox.h"

#include "peertest/BoxConf.h"
#include "peertest/CryptPeer.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwktest/Loopback.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <tuple>

namespace peertest {

namespace {
const char* const kSuite[] = {
    "--tlsv1.2", "--tls-max", "1.2", "--ciphers", "ECDHE-ECDSA-AES256-SHA384",
    "--curves",  "prime256v1"};

std::string FreeSap() {
    return "127.0.0.1:" + std::to_string(fwktest::FreePort());
}
} // namespace

int Tool(const std::vector<std::string>& arguments, std::string* output) {
    fwktest::ChildProcess child("/usr/bin/" + arguments[0],
                                std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    const int code = child.Wait(30000);
    if (output != nullptr) {
        *output = child.Output();
    }
    return code;
}

HanBox::HanBox() {
    ::mkdir(F("board").c_str(), 0755);
    ::mkdir(F("config").c_str(), 0755);
    // Administrators may do anything below the resource root; nobody else anything.
    std::ofstream(F("config/flowhost-rights")) << "ADMIN * /pux/kmb\n";
    // The factory HAN profile "service" listens on a free port, not the box's own.
    servicePort = std::to_string(fwktest::FreePort());
    std::ofstream(F("defaults.xml"))
        << "<defaults><han-profile version=\"2\" id=\"service\"><enable>true</enable>"
           "<ip-port>"
        << servicePort << "</ip-port></han-profile></defaults>";
    m_scmSap = FreeSap();
    for (const char* name :
         {"crypt", "log", "linkward", "keyward", "switchyard", "kmbprocessor", "homeward"}) {
        m_saps[name] = FreeSap();
    }
}

HanBox::~HanBox() {
    Stop();
}

bool HanBox::Up(const std::string& boxConf, const std::map<std::string, std::string>& more) {
    std::map<std::string, std::string> added;
    for (const auto& entry : m_saps) {
        // Clients that find their peer not yet listening try again soon.
        added[entry.first] = " -" + entry.first + ".sap " + entry.second + " -bus.reconnect-ms 50";
    }
    const std::string crypt = " -crypt.sap " + m_saps["crypt"];
    added["crypt"] += " -crypt.hash-iterations " + std::string(kTestHashIterations) + " -log.sap " +
                      m_saps["log"];
    added["log"] += crypt;
    added["keyward"] += crypt + " -keyward.hash-iterations 1000 -log.sap " + m_saps["log"];
    added["kmbprocessor"] += crypt + " -keyward.sap " + m_saps["keyward"] + " -switchyard.sap " +
                             m_saps["switchyard"] + " -hanclient.sap " + m_saps["homeward"] +
                             " -log.sap " + m_saps["log"] + " -linkward.sap " + m_saps["linkward"] +
                             " -flowhost.defaults-file " + F("defaults.xml");
    added["switchyard"] += " -log.sap " + m_saps["log"] + " -switchtable.cronfile " +
                           F("switchtable.cron") + " -switchtable.crondlog " + F("crond.log");
    added["homeward"] += crypt + " -log.sap " + m_saps["log"] + " -linkward.sap " +
                         m_saps["linkward"] + " -kmbprocessor.sap " + m_saps["kmbprocessor"];
    for (const auto& entry : more) {
        added[entry.first] += entry.second;
    }
    BoxConf conf;
    std::string error;
    if (!SelectFromBoxConf(boxConf,
                           {{"bin", fwktest::BinDir()},
                            {"scm.sap", m_scmSap},
                            {"sysk.root", m_root.Path()},
                            {"board.dir", F("board")}},
                           added, conf, error)) {
        return false;
    }
    std::ofstream(F("box.conf")) << conf.text;
    m_runLevels = conf.runLevels;
    return Start() && MakeClients();
}

bool HanBox::Start() {
    m_scm = std::make_unique<fwktest::ChildProcess>(
        fwktest::BinDir() + "/scm", std::vector<std::string>{"-config", F("box.conf"), "-scm.sap",
                                                             m_scmSap, "-trace.levels", "1"});
    // Nine sanitized processes making their keys and database: generous on a loaded
    // machine, still well inside the test's own time limit.
    return m_scm->WaitForOutput("scm: run level " + std::to_string(m_runLevels) + " reached", 1,
                                60000);
}

void HanBox::Stop() {
    if (m_scm) {
        m_scm->Stop(SIGTERM, 15000);
        m_scm.reset();
    }
}

std::string HanBox::Text(const std::string& name) const {
    fwk::cData bytes;
    return fwk::cFile::ReadAll(F(name), bytes) ? bytes.ToByteString() : "";
}

// Client certificates of the box's CA (made by the crypto service on its first start)
// for an administrator and a user without rights, and one of another CA.
bool HanBox::MakeClients() {
    const std::string ca = F("keys/crypt-ca.cert.pem");
    const std::string caKey = F("keys/crypt-ca.key.pem");
    bool made = Tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                      "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", F("other.key"), "-out",
                      F("other.pem"), "-subj", "/CN=other", "-days", "2"}) == 0;
    for (const auto& [name, issuer, issuerKey] :
         {std::tuple<std::string, std::string, std::string>{"admin", ca, caKey},
          {"viewer", ca, caKey},
          {"stranger", F("other.pem"), F("other.key")}}) {
        made = made &&
               Tool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", F(name + ".key"), "-out", F(name + ".csr"), "-subj",
                     "/CN=" + name}) == 0 &&
               Tool({"openssl", "x509", "-req", "-in", F(name + ".csr"), "-CA", issuer, "-CAkey",
                     issuerKey, "-set_serial", "9", "-days", "2", "-out", F(name + ".pem")}) == 0;
    }
    return made && AddUser("admin", "ADMIN") && AddUser("viewer", "CLS");
}

bool HanBox::AddUser(const std::string& name, const std::string& role) {
    return peertest::AddUser(m_root.Path(), name, role, "unused-" + name, F(name + ".pem"));
}

std::string HanBox::Listen() {
    fwktest::WaitForPort(static_cast<unsigned short>(std::stoi(servicePort)), 15000);
    return servicePort;
}

int HanBox::Curl(const std::string& port, const std::string& client, const std::string& path,
                 const std::vector<std::string>& options, std::string& body, bool withDevice) {
    std::vector<std::string> arguments = {
        "curl",       "-sS",
        "--max-time", "20",
        "--cacert",   F("keys/crypt-ca.cert.pem"),
        "--resolve",  std::string(kDevice) + ":" + port + ":127.0.0.1",
        "-o",         F("body"),
        "-w",         "%{http_code}"};
    if (!client.empty()) {
        arguments.insert(arguments.end(),
                         {"--cert", F(client + ".pem"), "--key", F(client + ".key")});
    }
    if (withDevice) {
        arguments.insert(arguments.end(), {"-H", std::string("Device-ID: ") + kDevice});
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(path.compare(0, 4, "http") == 0
                            ? path
                            : "https://" + std::string(kDevice) + ":" + port + path);
    std::string output;
    const int code = Tool(arguments, &output);
    body = Text("body");
    ::unlink(F("body").c_str());
    return code == 0 ? std::stoi(output) : -1;
}

std::vector<std::string> HanBox::Suite(std::vector<std::string> more) {
    std::vector<std::string> options(std::begin(kSuite), std::end(kSuite));
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

std::vector<std::string> HanBox::Post(const std::string& element) {
    return Suite(
        {"-X", "POST", "-H", "Content-Type: application/xml", "--data",
         "<envelope-pux-in xmlns=\"urn:schema-smgw:kmb-2-0\">" + element + "</envelope-pux-in>"});
}

int HanBox::PostReached(const std::string& path, const std::string& element, std::string& body) {
    int status = -1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        status = Curl(Listen(), "admin", path, Post(element), body);
        if (body.find("not reachable") == std::string::npos) {
            break;
        }
        ::usleep(250000);
    }
    return status;
}

} // namespace peertest
