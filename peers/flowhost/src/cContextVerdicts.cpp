/*
 * Keeps verdicts in a map under user and credential, each with the time it runs out. Keep and
 * KeepRefusal differ only in the verdict they hand to Store, which sets that time and holds the
 * map to its limit. The caller passes the clock in, so all times must come from the same one.
 */
#include "cContextVerdicts.h"

#include <algorithm>
#include <utility>

namespace flowhost {

std::string cContextVerdicts::Key(const std::string& user, const std::string& credential) {
    // A user name holds no line end, so no two pairs make the same key.
    return user + '\n' + credential;
}

const cContextVerdicts::Verdict*
cContextVerdicts::Find(const std::string& user, const std::string& credential, long long nowMs) {
    auto known = m_verdicts.find(Key(user, credential));
    if (known == m_verdicts.end()) {
        return nullptr;
    }
    if (known->second.untilMs <= nowMs) {
        m_verdicts.erase(known);
        return nullptr;
    }
    // Points into the map, so it holds only until the entry is erased, which a later Find or Store
    // may do.
    return &known->second;
}

void cContextVerdicts::Keep(const std::string& user, const std::string& credential,
                            const std::string& role, long long expiresMs, long long nowMs) {
    Store(user, credential, Verdict{role, false, 0}, expiresMs, nowMs);
}

void cContextVerdicts::KeepRefusal(const std::string& user, const std::string& credential,
                                   long long expiresMs, long long nowMs) {
    Store(user, credential, Verdict{std::string(), true, 0}, expiresMs, nowMs);
}

void cContextVerdicts::Store(const std::string& user, const std::string& credential,
                             Verdict verdict, long long expiresMs, long long nowMs) {
    // For a context that expires at 100000 with the clock at 10000, the verdict runs to 70000; at
    // exactly 70000 Find no longer returns it.
    const long long untilMs = std::min(expiresMs, nowMs + kMaxKeepMs);
    if (untilMs <= nowMs) {
        return;
    }
    if (m_verdicts.size() >= kMaxVerdicts) {
        // Expired entries go first; a live one gives way only if the map is still full after that.
        for (auto entry = m_verdicts.begin(); entry != m_verdicts.end();) {
            entry = entry->second.untilMs <= nowMs ? m_verdicts.erase(entry) : std::next(entry);
        }
    }
    if (m_verdicts.size() >= kMaxVerdicts) {
        m_verdicts.erase(std::min_element(
            m_verdicts.begin(), m_verdicts.end(),
            [](const auto& a, const auto& b) { return a.second.untilMs < b.second.untilMs; }));
    }
    verdict.untilMs = untilMs;
    m_verdicts[Key(user, credential)] = std::move(verdict);
}

} // namespace flowhost
