/*
 * Starts an nginx on a free port with its own certificates and a fixed body, and ends it with the
 * object. The constructor goes step by step and returns at the first failure with m_ok still
 * false, so the destructor has to cope with each stage. m_pids collects the process ids that
 * callers measure and that the destructor kills if need be.
 */
#include "nginx_server.h"

#include "tls_bench.h"

#include <signal.h>
#include <sys/stat.h>

#include <sstream>

namespace hanbench {

namespace {
// The children of a process, from the kernel's list of them.
std::vector<int> Children(int pid) {
    // The kernel lists the ids separated by spaces; if the file cannot be opened, the loop reads
    // nothing and the list is empty.
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<int> children;
    for (int child = 0; file >> child;) {
        children.push_back(child);
    }
    return children;
}
} // namespace

cNginx::cNginx(const std::string& dir, const std::string& body, int workers)
    : m_dir(dir), m_workers(workers), m_port(benchtls::FreePort()) {
    ::mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/body") << body;
    if (!benchtls::MakeCertificates(dir)) {
        return;
    }
    m_client = benchtls::ClientContext(dir + "/client.pem", dir + "/client.key", dir + "/ca.pem");
    m_pid = benchtls::StartNginx(dir, m_port,
                                 "default_type application/xml; root " + dir +
                                     "; if ($request_method = POST) { return 200 \"ok\"; } "
                                     "try_files /body =404;",
                                 workers);
    if (m_pid <= 0) {
        return;
    }
    m_pids["nginx"] = m_pid;
    if (!benchtls::WaitForPort(m_port)) {
        return;
    }
    if (workers == 1) {
        m_ok = true;
        return;
    }
    // The master listens before it starts its workers: bounded, a few seconds.
    for (int i = 0; i < 250 && Children(m_pid).size() < static_cast<std::size_t>(workers); ++i) {
        usleep(20000);
    }
    const std::vector<int> children = Children(m_pid);
    for (std::size_t i = 0; i < children.size(); ++i) {
        m_pids["nginx worker " + std::to_string(i + 1)] = children[i];
    }
    m_ok = children.size() == static_cast<std::size_t>(workers);
}

cNginx::~cNginx() {
    // OpenSSL accepts null here, which is what m_client holds when the certificates could not be
    // made.
    SSL_CTX_free(m_client);
    if (m_pid <= 0) {
        return;
    }
    // Its fast shutdown ends the workers too; a bounded wait, then no more asking.
    kill(m_pid, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 250 && !ended; ++i) {
        // With WNOHANG the call returns 0 while the process still runs and its id once it has
        // ended.
        ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
        if (!ended) {
            usleep(20000);
        }
    }
    if (!ended) {
        // The workers are killed by id as well, since a master ended by SIGKILL cannot stop them.
        for (const auto& [name, pid] : m_pids) {
            kill(pid, SIGKILL);
        }
        waitpid(m_pid, nullptr, 0);
    }
}

} // namespace hanbench
