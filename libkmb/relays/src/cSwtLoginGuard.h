#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace kmb {

// Failed switch-table logins, counted per requester: the HAN user whose request it was
// (the user of its certificate), whatever user name and password the request gave. A
// requester with kMaxFailures failures in the last kWindowMs is refused, whatever it
// tries, until the oldest of them lies kWindowMs back: it guesses at most kMaxFailures
// times a minute and locks no one but itself out. A success does not clear the count,
// so the requester's own login cannot buy it more guesses.
//
// Requesters are kept apart up to kMaxRequesters; one that comes when that many hold
// failures in their window shares one count with every such newcomer: no count inside
// its window is ever dropped to make room.
class cSwtLoginGuard {
public:
    static constexpr unsigned kMaxFailures = 5;
    static constexpr std::int64_t kWindowMs = 60000;
    static constexpr std::size_t kMaxRequesters = 256;

    // 0 while `requester` may try; else how long until it may, in milliseconds.
    std::int64_t WaitMs(const std::string& requester, std::int64_t nowMs) const;
    // Counts a failed login; true when it locks the requester out now.
    bool Failed(const std::string& requester, std::int64_t nowMs);

private:
    // The times of the last failures (at most kMaxFailures), oldest first.
    using Failures = std::deque<std::int64_t>;
    // Drops the failures that have left the window.
    static void Forget(Failures& failures, std::int64_t nowMs);
    // The count of a requester: its own, the shared one when there is no room, or none.
    const Failures* Find(const std::string& requester) const;

    std::map<std::string, Failures> m_requesters;
    // The newcomers that found no room.
    Failures m_others;
};

} // namespace kmb
