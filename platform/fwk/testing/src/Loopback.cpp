#include "fwktest/Loopback.h"

#include "fwk/cClock.h"

#include <time.h>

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
