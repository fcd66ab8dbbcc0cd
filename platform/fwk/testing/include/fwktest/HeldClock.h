#pragma once

#include "fwk/cClock.h"
#include "fwk/cService.h"

#include <cstdint>

namespace fwktest {

// The framework's clock held for a test at `wallMs`, moved on only by Pass, and given
// back when the object ends.
class HeldClock {
public:
    HeldClock(fwk::cService& service, std::int64_t wallMs) : m_service(service) {
        fwk::cClock::Set(wallMs);
    }
    ~HeldClock() { fwk::cClock::Release(); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

    // Lets `ms` pass and runs what of the service falls due meanwhile.
    void Pass(std::int64_t ms) {
        fwk::cClock::Advance(ms);
        while (m_service.RunOnce(0)) {
        }
    }

private:
    fwk::cService& m_service;
};

} // namespace fwktest
