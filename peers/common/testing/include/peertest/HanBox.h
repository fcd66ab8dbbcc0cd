#pragma once

#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace peertest {

// The whole box as scripts/run-box.sh starts it: the service control manager on the
// processes of the box configuration, with the properties the script gives, each on a
// free loopback port, in a temporary folder. Its processor host hands homeward the
// factory HAN profile "service" on a free port; the rights file says what each role may
// do. The crypto service knows the client certificates "admin" (role ADMIN), "viewer"
// (role CLS) and "service" (role SERVICE) of the box's CA and "stranger" of another CA.
// The relay manager keeps its crontab file and cron log where box.conf has them, in
// "cron" below the folder (the box's state).
class HanBox {
public:
    static constexpr const char* kDevice = "LCB0000000001";
    // Administrators may do anything below the resource root; nobody else anything.
    static constexpr const char* kAdminRights = "ADMIN * /pux/kmb\n";

    // The folders, ports and the processor host's rights file; nothing runs yet.
    explicit HanBox(const std::string& rights = kAdminRights);
    ~HanBox();
    HanBox(const HanBox&) = delete;
    HanBox& operator=(const HanBox&) = delete;

    // The HAN profiles (their XML) the processor's host starts with, in place of the
    // profile "service" on servicePort; given before Up.
    void SetHanProfiles(const std::string& profiles);
    // Starts the box with the processes of `boxConf`, each line followed by the
    // arguments of `more` given for its process, and makes the client certificates.
    bool Up(const std::string& boxConf, const std::map<std::string, std::string>& more = {});
    // Only the configuration Up starts the box with: "box.conf" in the folder.
    bool Configure(const std::string& boxConf, const std::map<std::string, std::string>& more = {});
    // The service control manager on the box's folders, up to the highest run level.
    bool Start();
    void Stop();

    // The relay manager's arguments for a crontab program that appends the switch-table
    // rows it is given to the file "installed" and finds no rows of the user's own, so
    // that a test never touches the user's real crontab.
    std::string RecordingCrontab();

    std::string F(const std::string& name) const { return m_root.File(name); }
    std::string Text(const std::string& name) const;
    const std::string& Sap(const std::string& process) { return m_saps[process]; }
    // Every service's access point by its process's name in the box configuration.
    const std::map<std::string, std::string>& Saps() const { return m_saps; }
    const std::string& ScmSap() const { return m_scmSap; }
    // The scheduler's output so far, for a failure message.
    std::string Output() const { return m_scm ? m_scm->Output() : ""; }
    // What the box wrote to standard error, when `keepErrors` was set before it started.
    std::string Errors() const { return Text("scm.stderr"); }
    fwktest::ChildProcess* Scm() { return m_scm.get(); }
    // Adds or changes a user of the crypto service with the certificate of the client
    // of that name, or of `client` when one is named.
    bool AddUser(const std::string& name, const std::string& role, const std::string& client = "");
    // A client certificate "<name>.pem" with its key "<name>.key", of the box's CA unless
    // another issuer's certificate and key are named.
    bool MakeClient(const std::string& name, const std::string& issuer = "",
                    const std::string& issuerKey = "");

    // The port of the profile "service", once it accepts connections.
    std::string Listen() const;
    // curl against a profile's server with the client's certificate (none for an empty
    // name); the HTTP status, or -1 when curl failed. `path` is below the server, or a
    // whole URL. Several threads may call it at once.
    int Curl(const std::string& port, const std::string& client, const std::string& path,
             const std::vector<std::string>& options, std::string& body,
             bool withDevice = true) const;
    // The box's one suite, and further curl options.
    static std::vector<std::string> Suite(std::vector<std::string> more = {});
    // An element POSTed in the request envelope.
    static std::vector<std::string> Post(const std::string& element);
    // A POST by "admin" to the profile "service" that the processor may still answer "not
    // reachable" while its host's client of the access service comes up: tried again a
    // few times.
    int PostReached(const std::string& path, const std::string& element, std::string& body);

    std::string servicePort;
    // The box's standard error goes to a file of the folder (Errors), not the test's.
    bool keepErrors = false;
    // Words put before a process's program in the box configuration, by the process's
    // name (such as "/usr/bin/env NAME=value" to run it with variables of its own);
    // given before Up.
    std::map<std::string, std::string> launchers;

private:
    bool MakeClients();

    fwktest::TempDir m_root;
    std::unique_ptr<fwktest::ChildProcess> m_scm;
    std::map<std::string, std::string> m_saps;
    std::string m_scmSap;
    int m_runLevels = 0;
};

// One TLS connection of a HAN peer to the box's profile "service", with the box's one
// suite and a client certificate, from a loopback address of its own choosing (a
// second peer on the same machine is another address of 127.0.0.0/8). Every read is
// bounded in time.
class HanPeer {
public:
    HanPeer(const HanBox& box, const std::string& client, const std::string& source = "127.0.0.1");
    ~HanPeer();
    HanPeer(const HanPeer&) = delete;
    HanPeer& operator=(const HanPeer&) = delete;

    bool Connected() const { return m_ssl != nullptr; }
    bool Send(const std::string& bytes);
    // The next whole response (by its Content-Length): its status, or -1 when none
    // came within `timeoutMs` or the connection ended. `headOnly` for the answer to a
    // HEAD request: its headers, which announce a body that does not follow.
    int Read(std::string& body, int timeoutMs = 5000, bool headOnly = false);
    // One request and its response.
    int Exchange(const std::string& request, std::string& body, int timeoutMs = 5000);
    // Whether the box ends the connection within `timeoutMs`; what it sends meanwhile
    // is dropped.
    bool Ended(int timeoutMs);

    // A request of the resource protocol with the box's device id.
    static std::string Request(const std::string& method, const std::string& path,
                               const std::string& body = "",
                               const std::vector<std::string>& headers = {});
    // The request envelope around `element`.
    static std::string Envelope(const std::string& element);

private:
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    int m_fd = -1;
    std::string m_buffer;
};

// A plain TCP connection to a loopback port from `source`: its descriptor, or -1.
int ConnectFrom(const std::string& port, const std::string& source);

} // namespace peertest
