#pragma once

#include "mocks/MockCryptClientProtocol.h"
#include "secureio/cCryptClient.h"

#include "fwk/cService.h"

#include <gmock/gmock.h>

#include <time.h>

#include <functional>
#include <initializer_list>

namespace cryptClient {

// A service that owns a crypto client and takes its callbacks through the mock.
class cClientHost : public fwk::cService, public testing::NiceMock<MockCryptClientProtocol> {
public:
    cClientHost() : client(this) {}

    // Turns the loops of the services given until `done` holds or `timeoutMs` pass.
    static bool RunUntil(std::initializer_list<fwk::cService*> services,
                         const std::function<bool()>& done, int timeoutMs = 5000) {
        const long long deadline = NowMs() + timeoutMs;
        while (!done() && NowMs() < deadline) {
            for (fwk::cService* service : services) {
                service->RunOnce(5);
            }
        }
        return done();
    }
    bool Connect() {
        client.Start();
        return RunUntil({this}, [this] { return client.IsConnected(); });
    }

    cCryptClient client;

private:
    static long long NowMs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
};

} // namespace cryptClient
