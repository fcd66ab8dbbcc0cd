#include "cSwtLoginGuard.h"

#include <algorithm>

namespace kmb {

bool cSwtLoginGuard::MayTry(const std::string& user, std::int64_t nowMs) const {
    const auto known = m_users.find(user);
    return known == m_users.end() || nowMs >= known->second.lockedUntilMs;
}

bool cSwtLoginGuard::Failed(const std::string& user, std::int64_t nowMs) {
    if (m_users.size() >= kMaxUsers && m_users.count(user) == 0) {
        // A user locked out stays so as long as others can go instead.
        const auto order = [nowMs](const auto& a, const auto& b) {
            const bool aLocked = nowMs < a.second.lockedUntilMs;
            const bool bLocked = nowMs < b.second.lockedUntilMs;
            return aLocked != bLocked ? bLocked : a.second.lastMs < b.second.lastMs;
        };
        m_users.erase(std::min_element(m_users.begin(), m_users.end(), order));
    }
    Failures& failures = m_users[user];
    if (nowMs - failures.lastMs > kForgetMs) {
        failures.count = 0;
    }
    failures.lastMs = nowMs;
    if (++failures.count < kMaxFailures) {
        return false;
    }
    failures.count = 0;
    failures.lockedUntilMs = nowMs + kLockMs;
    return true;
}

} // namespace kmb
