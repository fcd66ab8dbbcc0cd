/*
 * Lets a test drive services and talk to them over loopback, either with raw sockets and hand-made
 * frames or through a recording client. A frame is a four-byte length, lowest byte first, followed
 * by the serialized message. The raw handshake reads a challenge, sends a hello with a proof and
 * expects a welcome. Waits are measured on the system's monotonic time and end with a result
 * instead of an exception.
 */
#include "fwktest/Loopback.h"

#include "fwk/cBusKey.h"
#include "fwk/cClock.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace fwktest {

bool RunUntil(std::initializer_list<fwk::cService*> services, const std::function<bool()>& done,
              int timeoutMs) {
    const long long deadline = fwk::cClock::SystemMonotonicMs() + timeoutMs;
    // The deadline is looked at between rounds, so a slow round can overrun it.
    while (!done() && fwk::cClock::SystemMonotonicMs() < deadline) {
        for (fwk::cService* service : services) {
            service->RunOnce(5);
        }
    }
    // Asks once more, so a condition that came true in the last round still counts.
    return done();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const long long deadline = fwk::cClock::SystemMonotonicMs() + timeoutMs;
    while (!done() && fwk::cClock::SystemMonotonicMs() < deadline) {
        // Sleeps 10 ms between checks to keep the wait from using up a CPU.
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return done();
}

int RawConnect(unsigned short port, const std::string& source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding the source address with port 0 lets the kernel choose the source port. A source that
    // is not a dotted IPv4 address fails here too.
    if (fd >= 0 && (inet_pton(AF_INET, source.c_str(), &local.sin_addr) != 1 ||
                    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Frame(const fwk::cMsg& msg) {
    fwk::cSerializeBuffer body;
    msg.Serialize(body);
    fwk::cSerializeBuffer frame;
    // The length counts the body alone, not its own four bytes.
    frame.WriteInt(static_cast<std::uint32_t>(body.Size()));
    frame.Write(body.Data(), body.Size());
    return std::string(reinterpret_cast<const char*>(frame.Data()), frame.Size());
}

std::string HelloFrame(const std::string& clientName) {
    fwk::cMsg hello("FWK::HELLO");
    hello.AssignObject(new fwk::s_string(clientName));
    return Frame(hello);
}

bool ReadFrame(int fd, fwk::cMsg& msg, const std::function<void()>& turn, int timeoutMs) {
    std::string bytes;
    // What is still missing of the frame; nothing behind it is taken from the connection.
    auto missing = [&]() -> std::size_t {
        // Until the four length bytes are in, only they are asked for; then the length tells the
        // rest. With a length of 5 and 6 bytes read, 4 + 5 - 6 = 3 are missing.
        if (bytes.size() < 4) {
            return 4 - bytes.size();
        }
        const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t length = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::size_t>(head[3]) << 24);
        return 4 + length - bytes.size();
    };
    const long long deadline = fwk::cClock::SystemMonotonicMs() + timeoutMs;
    while (missing() > 0 && fwk::cClock::SystemMonotonicMs() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        // With `turn` the poll does not block, because the service that must produce the bytes may
        // run on this very thread. Without it, each poll waits up to 10 ms.
        if (::poll(&wait, 1, turn ? 0 : 10) > 0) {
            char chunk[4096];
            const ssize_t got = ::recv(fd, chunk, std::min(sizeof chunk, missing()), 0);
            // Zero means the peer closed the connection, so the frame can no longer be completed.
            if (got <= 0) {
                return false;
            }
            bytes.append(chunk, static_cast<std::size_t>(got));
        } else if (turn) {
            turn();
        }
    }
    if (missing() > 0) {
        return false;
    }
    fwk::cSerializeBuffer body(bytes.data() + 4, bytes.size() - 4);
    return msg.Deserialize(body);
}

bool RawHello(int fd, unsigned short port, const std::string& clientName, const std::function<void()>& turn) {
    fwk::cMsg challenge;
    auto* nonce = ReadFrame(fd, challenge, turn) ? challenge.GetObject<fwk::s_data>() : nullptr;
    if (challenge != "FWK::CHALLENGE" || nonce == nullptr) {
        return false;
    }
    const fwk::cData mine = fwk::cBusKey::Nonce();
    // The credentials are this side's nonce followed by the proof. The proof is computed from both
    // nonces, the port and the name, so the name sent in the hello must be the same one.
    fwk::cData credentials = mine;
    const fwk::cData proof = fwk::cBusKey::Proof("hello", nonce->GetData(), mine, port, clientName);
    credentials.Append(proof.Data(), proof.Size());
    fwk::cMsg hello("FWK::HELLO");
    hello.AssignObject(new fwk::s_string(clientName));
    hello.AssignSecurityContext(new fwk::s_data(credentials));
    const std::string frame = Frame(hello);
    // A partial send counts as failure. MSG_NOSIGNAL makes a closed connection an error return
    // instead of a SIGPIPE that would end the test.
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
        return false;
    }
    fwk::cMsg welcome;
    return ReadFrame(fd, welcome, turn) && welcome == "FWK::WELCOME";
}

RecordingClient::RecordingClient(fwk::cService* service, const std::string& name,
                                 unsigned short port)
    : cServiceClient(service, name, "127.0.0.1:" + std::to_string(port), "TEST::ON-CONNECT",
                     "TEST::ON-CLOSE") {
    service->RegisterMessageSink(this);
}

RecordingClient::~RecordingClient() {
    GetService()->UnRegisterMessageSink(this);
}

// Keeps a copy and reports the message as handled.
bool RecordingClient::DispatchMessage(fwk::cMsg& msg) {
    received.push_back(msg);
    return true;
}

// The pointer leads into `received`, so it may dangle once another message arrives and the vector
// grows.
const fwk::cMsg* RecordingClient::Find(const std::string& name) const {
    for (const fwk::cMsg& msg : received) {
        if (msg == name) {
            return &msg;
        }
    }
    return nullptr;
}

} // namespace fwktest
