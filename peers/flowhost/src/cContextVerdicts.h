#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace flowhost {

// The crypto service's verdicts on the signed security contexts this host has met,
// so that each context is checked once and not with every request: its user's role,
// or its refusal, kept until the context expires, at most kMaxKeepMs, for at most
// kMaxVerdicts contexts at a time (the one that expires first makes room). A kept
// refusal spares the crypto service, and the audit trail, a check of a context it has
// refused with every further request of a session that goes on asking with it.
class cContextVerdicts {
public:
    struct Verdict {
        std::string role;
        bool refused;
        long long untilMs;
    };

    // Each HAN session brings one context; a few hundred cover every session at once.
    static constexpr std::size_t kMaxVerdicts = 256;
    // A user the crypto service no longer knows loses access within this time.
    static constexpr long long kMaxKeepMs = 60000;

    // The verdict kept on the user's context (its credential), or null when none is
    // kept or it has expired.
    const Verdict* Find(const std::string& user, const std::string& credential, long long nowMs);
    // Keeps the role until `expiresMs` (the context's expiry), at most kMaxKeepMs.
    void Keep(const std::string& user, const std::string& credential, const std::string& role,
              long long expiresMs, long long nowMs);
    // Keeps the crypto service's refusal of the context likewise.
    void KeepRefusal(const std::string& user, const std::string& credential, long long expiresMs,
                     long long nowMs);
    std::size_t Size() const { return m_verdicts.size(); }

private:
    void Store(const std::string& user, const std::string& credential, Verdict verdict,
               long long expiresMs, long long nowMs);
    static std::string Key(const std::string& user, const std::string& credential);

    std::map<std::string, Verdict> m_verdicts;
};

} // namespace flowhost
