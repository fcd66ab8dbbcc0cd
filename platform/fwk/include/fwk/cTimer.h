#pragma once

#include "fwk/s_uuid.h"

#include <cstdint>
#include <string>

namespace fwk {

class cService;
class cMessageSink;

// A timer of the message loop. Its expiry is a message of the name given to Start,
// carrying the timer's transaction id, delivered to its sink or, without one, to
// the service's message map. A cyclic timer repeats until stopped. Timers run on
// the framework clock (cClock), which tests advance by hand.
class cTimer {
public:
    cTimer(cService* service, bool cyclic, cMessageSink* sink = nullptr);
    ~cTimer();
    cTimer(const cTimer&) = delete;
    cTimer& operator=(const cTimer&) = delete;

    // (Re)starts the timer; a running timer starts over.
    bool Start(unsigned periodMs, const std::string& msgName);
    bool StartSec(unsigned periodSec, const std::string& msgName);
    void Stop();
    bool IsRunning() const { return m_scheduled != 0; }
    void SetTid(const s_uuid& tid) { m_tid = tid; }

private:
    void Arm(std::int64_t due);
    void Expire();

    cService* m_service;
    bool m_cyclic;
    cMessageSink* m_sink;
    s_uuid m_tid;
    std::string m_msgName;
    std::int64_t m_periodMs = 0;
    std::int64_t m_due = 0;
    std::uint64_t m_scheduled = 0;
};

} // namespace fwk
