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

// The whole box as scripts/run-box.sh runs it: the service control manager on the
// processes of the box configuration, with the properties the script gives, on free
// loopback ports in a temporary folder. The factory HAN profile "service" listens on a
// free port; the rights file says what each role may do. Once started, client
// certificates of the box's CA are made for "admin" (role ADMIN) and "viewer" (role
// CLS), and one of another CA for "stranger".
class cHanBox {
public:
    static constexpr const char* kDevice = "LCB0000000001";

    // `more` adds arguments to a process's line (by its name in the configuration).
    cHanBox(const std::string& boxConf, const std::string& rights,
            const std::map<std::string, std::string>& more = {});
    ~cHanBox();
    cHanBox(const cHanBox&) = delete;
    cHanBox& operator=(const cHanBox&) = delete;

    // Whether the box came up with its clients; else `Output` says why.
    bool Ok() const { return m_ok; }
    std::string Output() const { return scm ? scm->Output() : std::string(); }
    bool Start();
    void Stop();
    std::string F(const std::string& name) const { return root.File(name); }
    // The service control manager's access point, "127.0.0.1:<port>".
    const std::string& ScmSap() const { return m_scmSap; }
    // The port of the profile "service", once it accepts connections.
    unsigned short Port() const;
    bool AddUser(const std::string& name, const std::string& role);
    // Pids of the box's processes by program name.
    std::map<std::string, int> Processes() const;

    // curl against the profile's server (or the HAN server on `port`) with the box's one
    // suite; the HTTP status, or -1 when curl failed. `client` names the certificate (""
    // for none).
    int Curl(const std::string& client, const std::string& path,
             const std::vector<std::string>& options, std::string& body,
             bool withDevice = true, const std::string& port = "") const;
    // The suite's curl options, then `more`.
    static std::vector<std::string> Suite(std::vector<std::string> more = {});
    // A POST of `element` in the request envelope.
    static std::vector<std::string> Post(const std::string& element);

    fwktest::TempDir root;
    std::unique_ptr<fwktest::ChildProcess> scm;
    std::string servicePort;

private:
    bool MakeClients();

    std::string m_scmSap;
    int m_runLevels = 0;
    bool m_ok = false;
};

// One TLS connection of a HAN peer to the box's profile "service", with the box's one
// suite and a client certificate, from a loopback address of its own choosing (a
// second peer on the same machine is another address of 127.0.0.0/8). Every read is
// bounded in time.
class cHanPeer {
public:
    cHanPeer(const cHanBox& box, const std::string& client, const std::string& source = "127.0.0.1");
    ~cHanPeer();
    cHanPeer(const cHanPeer&) = delete;
    cHanPeer& operator=(const cHanPeer&) = delete;

    bool Connected() const { return m_ssl != nullptr; }
    bool Send(const std::string& bytes);
    // The next whole response (by its Content-Length): its status, or -1 when none
    // came within `timeoutMs` or the connection ended. `headOnly` for the answer to a
    // HEAD request: its headers, which announce a body that does not follow.
    int Read(std::string& body, int timeoutMs = 5000, bool headOnly = false);
    // One request and its response.
    int Exchange(const std::string& request, std::string& body, int timeoutMs = 5000);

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

// A plain TCP connection to a port from `source`: its descriptor, or -1.
int ConnectFrom(unsigned short port, const std::string& source);

} // namespace peertest
