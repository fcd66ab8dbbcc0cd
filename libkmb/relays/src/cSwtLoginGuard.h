#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kmb {

// Failed switch-table logins by user name: a user whose password is guessed at is
// refused for a while, whatever password comes, so that guessing takes long. The
// names it remembers are bounded; when it is full, the one whose last failure lies
// furthest back goes first, a user locked out last.
class cSwtLoginGuard {
public:
    // Failures in a row that lock a user out, and for how long.
    static constexpr unsigned kMaxFailures = 5;
    static constexpr std::int64_t kLockMs = 60000;
    // A failure this long after the last one starts the count again.
    static constexpr std::int64_t kForgetMs = 15 * 60000;
    static constexpr std::size_t kMaxUsers = 256;

    // False while `user` is locked out.
    bool MayTry(const std::string& user, std::int64_t nowMs) const;
    // Counts a failed login; true when it locks the user out now.
    bool Failed(const std::string& user, std::int64_t nowMs);
    void Succeeded(const std::string& user) { m_users.erase(user); }

private:
    struct Failures {
        unsigned count = 0;
        std::int64_t lastMs = 0;
        std::int64_t lockedUntilMs = 0;
    };
    std::map<std::string, Failures> m_users;
};

} // namespace kmb
