#include "fwktest/Loopback.h"

#include "fwk/cClock.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_string.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace fwktest {

bool RunUntil(std::initializer_list<fwk::cService*> services, const std::function<bool()>& done,
              int timeoutMs) {
    const long long deadline = fwk::cClock::SystemMonotonicMs() + timeoutMs;
    while (!done() && fwk::cClock::SystemMonotonicMs() < deadline) {
        for (fwk::cService* service : services) {
            service->RunOnce(5);
        }
    }
    return done();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const long long deadline = fwk::cClock::SystemMonotonicMs() + timeoutMs;
    while (!done() && fwk::cClock::SystemMonotonicMs() < deadline) {
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return done();
}

int RawConnect(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string HelloFrame(const std::string& clientName) {
    fwk::cMsg hello("FWK::HELLO");
    hello.AssignObject(new fwk::s_string(clientName));
    fwk::cSerializeBuffer body;
    hello.Serialize(body);
    fwk::cSerializeBuffer frame;
    frame.WriteInt(static_cast<std::uint32_t>(body.Size()));
    frame.Write(body.Data(), body.Size());
    return std::string(reinterpret_cast<const char*>(frame.Data()), frame.Size());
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

bool RecordingClient::DispatchMessage(fwk::cMsg& msg) {
    received.push_back(msg);
    return true;
}

const fwk::cMsg* RecordingClient::Find(const std::string& name) const {
    for (const fwk::cMsg& msg : received) {
        if (msg == name) {
            return &msg;
        }
    }
    return nullptr;
}

} // namespace fwktest
