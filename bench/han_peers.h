// The bench's HAN peers: keep-alive connections, alone or several at once, and peers
// that connect for each request or only shake hands.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hanbench {

// Keep-alive requests on one connection, opened (and its first request answered)
// before anything is timed, so no handshake counts.
class cKeepAlive {
public:
    cKeepAlive(SSL_CTX* context, unsigned short port, std::string request);
    ~cKeepAlive();
    cKeepAlive(const cKeepAlive&) = delete;
    cKeepAlive& operator=(const cKeepAlive&) = delete;

    // `requests` requests, each answered with success.
    bool Send(int requests);

private:
    SSL* m_ssl;
    std::string m_request;
    bool m_ok = false;
};

// Peers at once, each on its own keep-alive connection (opened before anything is
// timed) and in its own thread.
class cPeers {
public:
    cPeers(SSL_CTX* context, unsigned short port, const std::string& request, int peers);

    // `requests` requests from each peer, all of them sending at once; true when every
    // one was answered with success.
    bool Send(int requests);
    // The CPU time this program spent in the last Send, per request of all peers.
    double OwnCpuUs() const { return m_ownCpuUs; }

private:
    std::vector<std::unique_ptr<cKeepAlive>> m_connections;
    double m_ownCpuUs = 0;
};

// A user without any rights keeping connections busy with requests the box refuses,
// switched on for a piece of work; between, the load waits without waking anyone.
class cRefusedLoad {
public:
    cRefusedLoad(SSL_CTX* context, unsigned short port, const std::string& request,
                 int connections);
    ~cRefusedLoad();
    cRefusedLoad(const cRefusedLoad&) = delete;
    cRefusedLoad& operator=(const cRefusedLoad&) = delete;

    // Runs `work` with the load on.
    bool During(const std::function<bool()>& work);
    // The requests refused per second while the load was on.
    double RefusedPerSecond() const;

private:
    void Set(bool running, bool on);

    std::mutex m_gate;
    std::condition_variable m_turn;
    bool m_running = true;
    bool m_on = false;
    std::atomic<long> m_refused{0};
    double m_onUs = 0;
    std::vector<std::thread> m_threads;
};

// `count` TLS handshakes, each on a new connection closed at once.
bool Handshakes(SSL_CTX* context, unsigned short port, int count);
// `count` new connections of one request each, as a peer that connects for every
// request; each answered with success.
bool OneRequestConnections(SSL_CTX* context, unsigned short port, const std::string& request,
                           int count);

} // namespace hanbench
