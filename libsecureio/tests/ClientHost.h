#pragma once

#include "mocks/MockCryptClientProtocol.h"
#include "secureio/cCryptClient.h"

#include "fwk/cService.h"
#include "fwktest/Loopback.h"

#include <gmock/gmock.h>

#include <time.h>

#include <functional>
#include <initializer_list>

namespace cryptClient {

// A service that owns a crypto client and takes its callbacks through the mock.
class cClientHost : public fwk::cService, public testing::NiceMock<MockCryptClientProtocol> {
public:
    cClientHost() : client(this) {}

    bool Connect() {
        client.Start();
        return fwktest::RunUntil({this}, [this] { return client.IsConnected(); });
    }

    cCryptClient client;

private:
    };

} // namespace cryptClient
