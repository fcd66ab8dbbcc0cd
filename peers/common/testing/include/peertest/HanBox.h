#pragma once

#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace peertest {

// The whole box as scripts/run-box.sh starts it: the service control manager on the
// processes of the box configuration, each on a free port, in a temporary folder. Its
// processor host hands homeward the factory HAN profile "service" on a free port; the
// crypto service knows the client certificates "admin" (role ADMIN) and "viewer" (role
// CLS) of the box's CA and "stranger" of another CA. The relay manager keeps its
// crontab file and cron log in the folder.
class HanBox {
public:
    static constexpr const char* kDevice = "LCB0000000001";

    // The folders and ports; nothing runs yet.
    HanBox();
    ~HanBox();

    // Starts the box with the processes of `boxConf`, each line followed by the
    // arguments of `more` given for its process, and makes the client certificates.
    bool Up(const std::string& boxConf, const std::map<std::string, std::string>& more = {});
    // The service control manager on the box's folders, up to the highest run level.
    bool Start();
    void Stop();

    std::string F(const std::string& name) const { return m_root.File(name); }
    std::string Text(const std::string& name) const;
    const std::string& Sap(const std::string& process) { return m_saps[process]; }
    // Every service's access point by its process's name in the box configuration.
    const std::map<std::string, std::string>& Saps() const { return m_saps; }
    const std::string& ScmSap() const { return m_scmSap; }
    // The scheduler's output so far, for a failure message.
    std::string Output() const { return m_scm ? m_scm->Output() : ""; }
    fwktest::ChildProcess* Scm() { return m_scm.get(); }

    // The port of the profile "service", once it accepts connections.
    std::string Listen();
    // curl against a profile's server with the client's certificate (none for an empty
    // name); the HTTP status, or -1 when curl failed. `path` is below the server, or a
    // whole URL.
    int Curl(const std::string& port, const std::string& client, const std::string& path,
             const std::vector<std::string>& options, std::string& body, bool withDevice = true);
    // The box's one suite, and further curl options.
    static std::vector<std::string> Suite(std::vector<std::string> more = {});
    // An element POSTed in the request envelope.
    static std::vector<std::string> Post(const std::string& element);
    // A POST by "admin" to the profile "service" that the processor may still answer "not
    // reachable" while its host's client of the access service comes up: tried again a
    // few times.
    int PostReached(const std::string& path, const std::string& element, std::string& body);

    std::string servicePort;

private:
    bool MakeClients();
    bool AddUser(const std::string& name, const std::string& role);

    fwktest::TempDir m_root;
    std::unique_ptr<fwktest::ChildProcess> m_scm;
    std::map<std::string, std::string> m_saps;
    std::string m_scmSap;
    int m_runLevels = 0;
};

// A tool from the system's packages, run to its end; its exit code and output.
int Tool(const std::vector<std::string>& arguments, std::string* output = nullptr);

} // namespace peertest
