/*
 * Runs an event loop over epoll and a set of timers. Each RunOnce waits until a descriptor is
 * ready, a timer is due or the timeout ends, then calls the descriptor handlers and after them the
 * due timers. Both kinds of callback may add or remove watchers and timers while they run, so
 * entries are looked up by id and callbacks are taken out or copied before the call.
 */
#include "cReactor.h"

#include "fwk/cClock.h"
#include "fwk/cTracepoint.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace fwk {

cReactor::cReactor() : m_epoll(epoll_create1(EPOLL_CLOEXEC)) {
    if (m_epoll < 0) {
        FatalErrorDo("epoll_create1 failed", __FILE__, __LINE__);
    }
}

cReactor::~cReactor() { ::close(m_epoll); }

cReactor::WatchId cReactor::Watch(int fd, std::uint32_t events, FdHandler handler) {
    const WatchId id = m_nextWatch++;
    epoll_event event{};
    event.events = events;
    // Events carry the id, not the descriptor, so one left over for a removed watcher finds
    // nothing even if its descriptor number is in use again.
    event.data.u64 = id;
    // Recorded only after epoll accepts the descriptor; 0 reports failure.
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        return 0;
    }
    m_watchers.emplace(id, Watcher{fd, std::move(handler)});
    return id;
}

void cReactor::Modify(WatchId id, std::uint32_t events) {
    auto it = m_watchers.find(id);
    if (it == m_watchers.end()) {
        return;
    }
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, it->second.fd, &event);
}

// Call this before closing the descriptor: once the number is reused, the removal could hit
// another watcher's registration.
void cReactor::Unwatch(WatchId id) {
    auto it = m_watchers.find(id);
    if (it == m_watchers.end()) {
        return;
    }
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->second.fd, nullptr);
    m_watchers.erase(it);
}

// The due time is absolute, on the clock of cClock::MonotonicMs. Keys pair it with the id, so
// timers due at the same moment stay distinct, and m_timerDue lets Cancel rebuild the key.
cReactor::TimerId cReactor::Schedule(std::int64_t dueMs, std::function<void()> callback) {
    const TimerId id = m_nextTimer++;
    m_timers.emplace(std::make_pair(dueMs, id), std::move(callback));
    m_timerDue.emplace(id, dueMs);
    return id;
}

void cReactor::Cancel(TimerId id) {
    auto it = m_timerDue.find(id);
    if (it == m_timerDue.end()) {
        return;
    }
    m_timers.erase(std::make_pair(it->second, id));
    m_timerDue.erase(it);
}

bool cReactor::RunDueTimers() {
    bool ran = false;
    // Only the timers due when this pass began: a cyclic timer that re-arms itself
    // runs again in the next pass, not in a loop here.
    const std::int64_t now = cClock::MonotonicMs();
    while (!m_timers.empty() && m_timers.begin()->first.first <= now) {
        auto first = m_timers.begin();
        const TimerId id = first->first.second;
        // Moved out and removed from both maps before it runs, so the callback can schedule timers
        // or cancel its own id without disturbing this loop.
        std::function<void()> callback = std::move(first->second);
        m_timers.erase(first);
        m_timerDue.erase(id);
        callback();
        ran = true;
    }
    return ran;
}

bool cReactor::RunOnce(int timeoutMs) {
    int wait = timeoutMs;
    if (!m_timers.empty()) {
        const std::int64_t untilDue = m_timers.begin()->first.first - cClock::MonotonicMs();
        const int bounded = untilDue <= 0 ? 0 : (untilDue > INT_MAX ? INT_MAX : static_cast<int>(untilDue));
        // A negative timeout waits without limit, unless a timer bounds it. With a timer due in
        // 120 ms, timeouts of 500 and -1 both become 120; an overdue timer makes it 0.
        wait = (wait < 0 || bounded < wait) ? bounded : wait;
    }
    epoll_event events[64];
    const int count = epoll_wait(m_epoll, events, 64, wait);
    if (count < 0 && errno != EINTR) {
        FWK_TRACE("FWK", "020", 1, "epoll_wait failed", "");
    }
    bool ran = false;
    for (int i = 0; i < count; ++i) {
        // A copy: the packed event's field is not aligned for a reference to bind to.
        const WatchId id = events[i].data.u64;
        // A handler may have removed a later watcher of this batch.
        auto it = m_watchers.find(id);
        if (it != m_watchers.end()) {
            // Copied because the handler may unwatch itself, which would destroy the stored
            // function while it runs.
            FdHandler handler = it->second.handler;
            handler(events[i].events);
            ran = true;
        }
    }
    // RunDueTimers stands first so that a handled descriptor does not short-circuit the timers
    // away.
    return RunDueTimers() || ran;
}

} // namespace fwk
