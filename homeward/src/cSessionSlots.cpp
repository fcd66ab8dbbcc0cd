/*
 * Keeps a list entry for each admitted session and evicts an idle one when a bound is reached.
 * Admission checks the user's new sessions, then the sessions the user holds, then the profile's
 * non-administrator sessions, and adds the entry last. Admit and MakeRoom both pick their victim
 * through EvictFrom, each with its own filter. Administrators skip the checks but are listed too.
 */
#include "cSessionSlots.h"

#include "fwk/cClock.h"

namespace {
// Users whose interval has ended are forgotten once this many are known.
constexpr std::size_t kUsersKept = 64;
} // namespace

bool cSessionSlots::Admit(IHolder* holder, const std::string& profile, const std::string& user,
                          bool admin, const std::string& source, std::string& refusal) {
    if (!admin) {
        std::size_t& opened = NewSessions(user);
        if (opened >= m_bounds.newPerUser) {
            refusal = "too many new sessions of " + user;
            return false;
        }
        const Filter ofUser = [&](const Entry& entry) { return entry.user == user; };
        if (Count(ofUser) >= m_bounds.perUser && !EvictFrom(ofUser)) {
            refusal = "too many sessions of " + user;
            return false;
        }
        const Filter others = [&](const Entry& entry) {
            return entry.profile == profile && !entry.admin;
        };
        // With 20 slots and 4 for administrators, the 17th other session needs an eviction, since
        // 16 + 4 >= 20.
        if (Count(others) + m_bounds.adminSlots >= m_bounds.slots && !EvictFrom(others)) {
            refusal = "no slot left but administrators'";
            return false;
        }
        // Counted only here, so a refused attempt uses up none of the user's interval.
        ++opened;
    }
    m_entries.push_back(Entry{holder, profile, user, source, admin});
    return true;
}

void cSessionSlots::Leave(IHolder* holder) {
    // An evicted session has already lost its entry, so its own leaving removes nothing.
    m_entries.remove_if([holder](const Entry& entry) { return entry.holder == holder; });
}

void cSessionSlots::MakeRoom(const std::string& profile, const std::string& source, bool ofSource) {
    EvictFrom([&](const Entry& entry) {
        return entry.profile == profile && (!ofSource || entry.source == source);
    });
}

std::size_t cSessionSlots::Count(const Filter& filter) const {
    std::size_t count = 0;
    for (const Entry& entry : m_entries) {
        count += filter(entry) ? 1 : 0;
    }
    return count;
}

bool cSessionSlots::EvictFrom(const Filter& filter) {
    std::map<std::string, std::size_t> held;
    for (const Entry& entry : m_entries) {
        if (!entry.admin && filter(entry)) {
            ++held[entry.user];
        }
    }
    auto victim = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // Busy sessions count towards a user's total but are never chosen. The strict comparison
        // keeps the oldest entry on a tie.
        if (!it->admin && filter(*it) && it->holder->IsIdle() &&
            (victim == m_entries.end() || held[it->user] > held[victim->user])) {
            victim = it;
        }
    }
    if (victim == m_entries.end()) {
        return false;
    }
    IHolder* holder = victim->holder;
    // Erased before Evict, so a Leave called from within it finds no entry; the holder is copied
    // first because erasing invalidates the iterator.
    m_entries.erase(victim);
    holder->Evict();
    return true;
}

std::size_t& cSessionSlots::NewSessions(const std::string& user) {
    const std::int64_t now = fwk::cClock::MonotonicMs();
    const auto ended = [&](const Window& window) {
        return now - window.startMs >= m_bounds.intervalMs;
    };
    if (m_newSessions.size() >= kUsersKept && m_newSessions.count(user) == 0) {
        for (auto it = m_newSessions.begin(); it != m_newSessions.end();) {
            it = ended(it->second) ? m_newSessions.erase(it) : std::next(it);
        }
    }
    Window& window = m_newSessions[user];
    // A zero count restarts the window, so the interval runs from the first admitted session.
    if (window.count == 0 || ended(window)) {
        window = Window{now, 0};
    }
    return window.count;
}
