#include "fwk/cTimer.h"

#include "cServiceCore.h"
#include "fwk/cClock.h"
#include "fwk/cMsg.h"
#include "fwk/cService.h"

namespace fwk {

cTimer::cTimer(cService* service, bool cyclic, cMessageSink* sink)
    : m_service(service), m_cyclic(cyclic), m_sink(sink) {}

cTimer::~cTimer() { Stop(); }

bool cTimer::Start(unsigned periodMs, const std::string& msgName) {
    if (m_service == nullptr) {
        return false;
    }
    Stop();
    m_msgName = msgName;
    m_periodMs = periodMs;
    Arm(cClock::MonotonicMs() + m_periodMs);
    return true;
}

bool cTimer::StartSec(unsigned periodSec, const std::string& msgName) {
    return Start(periodSec * 1000u, msgName);
}

void cTimer::Stop() {
    if (m_scheduled != 0) {
        m_service->Core().Reactor().Cancel(m_scheduled);
        m_scheduled = 0;
    }
}

void cTimer::Arm(std::int64_t due) {
    m_due = due;
    m_scheduled = m_service->Core().Reactor().Schedule(due, [this] { Expire(); });
}

void cTimer::Expire() {
    m_scheduled = 0;
    if (m_cyclic) {
        // Keep the rhythm; after a stall, start again from now rather than catch up.
        const std::int64_t now = cClock::MonotonicMs();
        const std::int64_t period = m_periodMs > 0 ? m_periodMs : 1;
        Arm(m_due + period > now ? m_due + period : now + period);
    }
    cMsg msg(m_msgName);
    msg.SetTid(m_tid);
    // The handler may stop or delete this timer: nothing of it is used after.
    m_service->Core().DispatchTo(m_sink, msg);
}

} // namespace fwk
