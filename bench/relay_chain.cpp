/*
 * Measures what bare process hops cost: a chain of three forked relays passes length-prefixed
 * frames over loopback TCP, and the last one makes up the answer. The constructor opens all the
 * listeners, forks a relay for each and connects to the first; Send then pushes one frame at a
 * time through the chain and waits for its answer. A relay serves one connection and exits when it
 * closes or fails, and the destructor kills and reaps them all.
 */
#include "relay_chain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace hanbench {

namespace {
constexpr int kHops = 3;
constexpr std::size_t kMaxFrame = 65536;

int Listen(unsigned short& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, so the kernel picks a free one, which getsockname then reads back.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 1);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int Connect(unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int on = 1;
    // Without this, small frames could be held back by Nagle's algorithm and the delay would show
    // up in the round trip.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
}

bool WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        // send may take just a part, hence the loop; MSG_NOSIGNAL turns a closed peer into an
        // error return instead of a SIGPIPE.
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// A frame of a 4-byte length and its bytes, as the bus has them; its whole size or -1.
long ReadFrame(int fd, char* buffer) {
    std::size_t have = 0;
    // Four bytes are wanted until the length is known, then the whole frame: a length of 100 makes
    // it 104. The cap keeps the total within the buffer. A read may take in more than one frame,
    // so the peers must not send a second before the first is answered.
    std::size_t want = 4;
    while (have < want) {
        const ssize_t got = recv(fd, buffer + have, kMaxFrame - have, 0);
        if (got <= 0) {
            return -1;
        }
        have += static_cast<std::size_t>(got);
        if (have >= 4) {
            std::uint32_t length = 0;
            std::memcpy(&length, buffer, 4);
            want = 4 + std::min<std::size_t>(length, kMaxFrame - 4);
        }
    }
    return static_cast<long>(have);
}

// One hop: what comes from upstream goes downstream and the answer back; the last
// hop answers with `answerSize` bytes.
[[noreturn]] void Relay(int listener, unsigned short next, std::size_t answerSize) {
    static char buffer[kMaxFrame];
    const int up = accept(listener, nullptr, nullptr);
    const int down = next != 0 ? Connect(next) : -1;
    const int on = 1;
    setsockopt(up, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Capped so that the 4-byte length and the answer together fit the buffer.
    const std::uint32_t answer = static_cast<std::uint32_t>(std::min(answerSize, kMaxFrame - 4));
    for (;;) {
        long size = ReadFrame(up, buffer);
        if (size > 0 && down >= 0) {
            size = WriteAll(down, buffer, static_cast<std::size_t>(size)) ? ReadFrame(down, buffer)
                                                                          : -1;
        } else if (size > 0) {
            // Just the length is written; the answer's bytes are whatever the buffer holds, as the
            // readers look at nothing but the size.
            std::memcpy(buffer, &answer, 4);
            size = 4 + answer;
        }
        if (size <= 0 || !WriteAll(up, buffer, static_cast<std::size_t>(size))) {
            _exit(0);
        }
    }
}
} // namespace

cRelayChain::cRelayChain(std::size_t answerSize) {
    int listeners[kHops] = {};
    unsigned short ports[kHops] = {};
    for (int i = 0; i < kHops; ++i) {
        // All the listeners exist before the first fork, so each relay knows the next one's port,
        // and a connection made before that relay calls accept waits in its queue.
        listeners[i] = Listen(ports[i]);
    }
    for (int i = 0; i < kHops; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Only system calls from here: the bench's other threads may hold locks.
            Relay(listeners[i], i + 1 < kHops ? ports[i + 1] : 0, answerSize);
        }
        m_pids["relay " + std::to_string(i + 1)] = pid;
    }
    for (const int listener : listeners) {
        // The relays have their own copies of the listeners, so the parent can close these.
        close(listener);
    }
    m_fd = Connect(ports[0]);
}

cRelayChain::~cRelayChain() {
    close(m_fd);
    for (const auto& [name, pid] : m_pids) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

bool cRelayChain::Send(const std::string& request, int requests) {
    // Static to keep 64 KiB off the stack; it is shared by all objects, so two threads must not be
    // in Send at once.
    static char answer[kMaxFrame];
    const std::uint32_t length =
        static_cast<std::uint32_t>(std::min(request.size(), kMaxFrame - 4));
    std::string frame(reinterpret_cast<const char*>(&length), 4);
    // A request longer than 65532 bytes is cut to that length, so the prefix matches the bytes
    // sent.
    frame.append(request, 0, length);
    for (int i = 0; i < requests; ++i) {
        if (!WriteAll(m_fd, frame.data(), frame.size()) || ReadFrame(m_fd, answer) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace hanbench
