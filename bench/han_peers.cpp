/*
 * Puts load on a TLS server from the client side: over kept connections, one or several at once,
 * over a background load that can be switched on and off, and over connections opened anew each
 * time. cPeers gives each of its cKeepAlive objects a thread per Send, while the threads of
 * cRefusedLoad live as long as the object and follow two flags under one mutex.
 */
#include "han_peers.h"

#include "tls_bench.h"

using namespace benchtls;

namespace hanbench {

namespace {
double ProcessCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}
} // namespace

cKeepAlive::cKeepAlive(SSL_CTX* context, unsigned short port, std::string request)
    : m_ssl(Open(context, port)), m_request(std::move(request)), m_ok(m_ssl != nullptr) {
    Send(1);
}

cKeepAlive::~cKeepAlive() {
    if (m_ssl != nullptr) {
        Shut(m_ssl);
    }
}

// m_ok stays false after the first failure, so later calls send nothing and report the refusal
// again; a connection that never opened fails the same way, with an empty body.
bool cKeepAlive::Send(int requests) {
    std::string body;
    for (int i = 0; i < requests && m_ok; ++i) {
        m_ok = Request(m_ssl, m_request, &body);
    }
    if (!m_ok) {
        std::fprintf(stderr, "a request was refused: %s\n", body.c_str());
    }
    return m_ok;
}

cPeers::cPeers(SSL_CTX* context, unsigned short port, const std::string& request, int peers) {
    for (int i = 0; i < peers; ++i) {
        m_connections.push_back(std::make_unique<cKeepAlive>(context, port, request));
    }
}

// One thread per connection means that no SSL object is used by two threads at once; all are
// joined before ok is read.
bool cPeers::Send(int requests) {
    const double start = ProcessCpuUs();
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    for (const auto& connection : m_connections) {
        threads.emplace_back([&ok, &connection, requests] {
            if (!connection->Send(requests)) {
                ok = false;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // With 4 peers, 100 requests each and 20000 us of CPU time this gives 20000 / 400 = 50 us.
    m_ownCpuUs = (ProcessCpuUs() - start) / (static_cast<double>(requests) * m_connections.size());
    return ok;
}

cRefusedLoad::cRefusedLoad(SSL_CTX* context, unsigned short port, const std::string& request,
                           int connections) {
    for (int i = 0; i < connections; ++i) {
        m_threads.emplace_back([this, context, port, request] {
            SSL* ssl = Open(context, port);
            for (;;) {
                {
                    // The lock is held just for the decision, so requests run in parallel and Set
                    // can change the flags meanwhile.
                    std::unique_lock<std::mutex> lock(m_gate);
                    m_turn.wait(lock, [this] { return !m_running || m_on; });
                    if (!m_running) {
                        break;
                    }
                }
                if (ssl == nullptr || !Request(ssl, request, nullptr, true)) {
                    break;
                }
                ++m_refused;
            }
            if (ssl != nullptr) {
                Shut(ssl);
            }
        });
    }
}

cRefusedLoad::~cRefusedLoad() {
    Set(false, false);
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void cRefusedLoad::Set(bool running, bool on) {
    {
        // The waiters test the flags under this same mutex, so none can miss the change between
        // its test and its sleep.
        std::lock_guard<std::mutex> lock(m_gate);
        m_running = running;
        m_on = on;
    }
    m_turn.notify_all();
}

bool cRefusedLoad::During(const std::function<bool()>& work) {
    Set(true, true);
    const double start = NowUs();
    const bool done = work();
    // The time adds up over calls, as m_refused does, so the rate is an average: 500 refusals in
    // 2e6 us are 250 per second.
    m_onUs += NowUs() - start;
    Set(true, false);
    return done;
}

double cRefusedLoad::RefusedPerSecond() const {
    return m_onUs > 0 ? static_cast<double>(m_refused) / (m_onUs / 1e6) : 0;
}

bool Handshakes(SSL_CTX* context, unsigned short port, int count) {
    for (int i = 0; i < count; ++i) {
        SSL* ssl = Open(context, port);
        if (ssl == nullptr) {
            return false;
        }
        Shut(ssl);
    }
    return true;
}

bool OneRequestConnections(SSL_CTX* context, unsigned short port, const std::string& request,
                           int count) {
    for (int i = 0; i < count; ++i) {
        SSL* ssl = Open(context, port);
        const bool answered = ssl != nullptr && Request(ssl, request);
        if (ssl != nullptr) {
            Shut(ssl);
        }
        if (!answered) {
            return false;
        }
    }
    return true;
}

} // namespace hanbench
