#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>

namespace fwk {

// The message loop's engine: file descriptors watched with epoll and callbacks due
// at a time of the framework's monotonic clock. One per service, one thread.
class cReactor {
public:
    using FdHandler = std::function<void(std::uint32_t events)>;
    using WatchId = std::uint64_t;
    using TimerId = std::uint64_t;

    cReactor();
    ~cReactor();
    cReactor(const cReactor&) = delete;
    cReactor& operator=(const cReactor&) = delete;

    WatchId Watch(int fd, std::uint32_t events, FdHandler handler);
    void Modify(WatchId id, std::uint32_t events);
    void Unwatch(WatchId id);

    TimerId Schedule(std::int64_t dueMs, std::function<void()> callback);
    void Cancel(TimerId id);

    // Waits for events up to `timeoutMs` (-1: until one comes) or the next timer,
    // handles them, then runs the timers that are due. True when anything ran.
    bool RunOnce(int timeoutMs);

private:
    struct Watcher {
        int fd;
        FdHandler handler;
    };
    struct Timer {
        std::int64_t due;
        std::function<void()> callback;
    };

    bool RunDueTimers();

    int m_epoll;
    WatchId m_nextWatch = 1;
    std::unordered_map<WatchId, Watcher> m_watchers;
    TimerId m_nextTimer = 1;
    // Ordered by due time, then by scheduling order.
    std::map<std::pair<std::int64_t, TimerId>, std::function<void()>> m_timers;
    std::unordered_map<TimerId, std::int64_t> m_timerDue;
};

} // namespace fwk
