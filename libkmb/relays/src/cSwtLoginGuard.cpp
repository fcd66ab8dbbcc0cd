/*
 * Keeps failed logins as time stamps in a sliding window, one queue per requester. WaitMs only
 * reads and Failed alone changes the queues, so a caller asks the first before a login and reports
 * a failure to the second. Both choose between the requester's own queue and the shared one by the
 * same rule.
 */
#include "cSwtLoginGuard.h"

#include <iterator>

namespace kmb {

void cSwtLoginGuard::Forget(Failures& failures, std::int64_t nowMs) {
    while (!failures.empty() && nowMs - failures.front() >= kWindowMs) {
        failures.pop_front();
    }
}

const cSwtLoginGuard::Failures* cSwtLoginGuard::Find(const std::string& requester) const {
    const auto known = m_requesters.find(requester);
    if (known != m_requesters.end()) {
        return &known->second;
    }
    return m_requesters.size() >= kMaxRequesters ? &m_others : nullptr;
}

std::int64_t cSwtLoginGuard::WaitMs(const std::string& requester, std::int64_t nowMs) const {
    const Failures* failures = Find(requester);
    if (failures == nullptr || failures->size() < kMaxFailures) {
        return 0;
    }
    // Failures at 0, 10000, 20000, 30000 and 40000 ms lock until 60000, so at 45000 the wait is
    // 15000. Times that have left the window may still be queued here; they give 0.
    const std::int64_t until = failures->front() + kWindowMs;
    return until > nowMs ? until - nowMs : 0;
}

bool cSwtLoginGuard::Failed(const std::string& requester, std::int64_t nowMs) {
    if (m_requesters.size() >= kMaxRequesters && m_requesters.count(requester) == 0) {
        // Room is made only of requesters whose failures have all left the window.
        for (auto it = m_requesters.begin(); it != m_requesters.end();) {
            Forget(it->second, nowMs);
            it = it->second.empty() ? m_requesters.erase(it) : std::next(it);
        }
    }
    Failures& failures = m_requesters.size() < kMaxRequesters || m_requesters.count(requester) != 0
                             ? m_requesters[requester]
                             : m_others;
    Forget(failures, nowMs);
    failures.push_back(nowMs);
    // Only the last kMaxFailures decide.
    if (failures.size() > kMaxFailures) {
        // Needed when a failure is reported although kMaxFailures are already in the window.
        failures.pop_front();
    }
    return failures.size() == kMaxFailures;
}

} // namespace kmb
