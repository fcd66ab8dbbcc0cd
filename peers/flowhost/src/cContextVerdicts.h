#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace flowhost {

// The crypto service's verdicts on the signed security contexts this host has met,
// so that each context is checked once and not with every request: its user's role,
// kept until the context expires, at most kMaxKeepMs, for at most kMaxVerdicts
// contexts at a time (the one that expires first makes room).
class cContextVerdicts {
public:
    // Each HAN session brings one context; a few hundred cover every session at once.
    static constexpr std::size_t kMaxVerdicts = 256;
    // A user the crypto service no longer knows loses access within this time.
    static constexpr long long kMaxKeepMs = 60000;

    // The role kept for the user's context (its credential), or null when none is kept
    // or it has expired.
    const std::string* Find(const std::string& user, const std::string& credential, long long nowMs);
    // Keeps the role until `expiresMs` (the context's expiry), at most kMaxKeepMs.
    void Keep(const std::string& user, const std::string& credential, const std::string& role,
              long long expiresMs, long long nowMs);
    std::size_t Size() const { return m_verdicts.size(); }

private:
    struct Verdict {
        std::string role;
        long long untilMs;
    };
    static std::string Key(const std::string& user, const std::string& credential);

    std::map<std::string, Verdict> m_verdicts;
};

} // namespace flowhost
