#pragma once

#include "mocks/MockCryptClientProtocol.h"
#include "secureio/cCryptClient.h"

#include "fwk/cData.h"
#include "fwk/cService.h"
#include "fwktest/Loopback.h"

#include <gmock/gmock.h>

#include <time.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace cryptClient {

// A service that owns a crypto client and takes its callbacks through the mock.
class cClientHost : public fwk::cService, public testing::NiceMock<MockCryptClientProtocol> {
public:
    // `clientName`: the kind of crypto client it says it is.
    explicit cClientHost(const std::string& clientName = kHanManagerClient)
        : client(this, clientName) {}

    bool Connect() {
        client.Start();
        return fwktest::RunUntil({this}, [this] { return client.IsConnected(); });
    }

    cCryptClient client;

private:
    };

// What the operations' outputs hold before a call that must leave them untouched.
inline const fwk::cData kKept(std::string("kept"));
inline const char* const kUntouched = "untouched";

} // namespace cryptClient
