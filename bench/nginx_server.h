// nginx beside the box: the same body on the same suite, certificate kind and
// client-certificate check, with its own CA and client certificate in its own folder;
// a POST is answered at once.
#pragma once

#include <openssl/ssl.h>

#include <map>
#include <string>

namespace hanbench {

class cNginx {
public:
    // Started with `workers` workers in `dir` (made here); Ok() once it answers.
    cNginx(const std::string& dir, const std::string& body, int workers);
    ~cNginx();
    cNginx(const cNginx&) = delete;
    cNginx& operator=(const cNginx&) = delete;

    bool Ok() const { return m_ok; }
    unsigned short Port() const { return m_port; }
    int Workers() const { return m_workers; }
    // A client of its CA, with the client certificate it checks.
    SSL_CTX* Client() const { return m_client; }
    // The process started and its workers, whose CPU time is nginx's.
    const std::map<std::string, int>& Pids() const { return m_pids; }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
    int m_workers;
    unsigned short m_port = 0;
    int m_pid = -1;
    SSL_CTX* m_client = nullptr;
    std::map<std::string, int> m_pids;
    bool m_ok = false;
};

} // namespace hanbench
