#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

// The slots of the HAN servers as homeward shares them out among users, once a
// session's handshake has shown whose it is: the servers know sources and pending
// handshakes, this knows users, roles and which sessions are idle. A user other than
// an administrator holds a few sessions at once and opens only so many per interval,
// and such users leave a few slots of every server to administrators. When a session
// must make room, it is the oldest idle one (no request under way, no answer owed) of
// the user holding the most; an administrator's session never makes room.
class cSessionSlots {
public:
    // What the slots ask of a session they hold.
    class IHolder {
    public:
        virtual bool IsIdle() const = 0;
        // Ends the session's connection for its slot; the session leaves by itself.
        virtual void Evict() = 0;

    protected:
        ~IHolder() = default;
    };

    struct Bounds {
        std::size_t perUser;    // sessions one user holds at once
        std::size_t newPerUser; // sessions one user opens per interval
        std::int64_t intervalMs;
        std::size_t slots;      // of one server
        std::size_t adminSlots; // of those, the ones only administrators take
    };

    explicit cSessionSlots(const Bounds& bounds) : m_bounds(bounds) {}
    cSessionSlots(const cSessionSlots&) = delete;
    cSessionSlots& operator=(const cSessionSlots&) = delete;

    // A session of `user` on the server of `profile`, from `source`: true when it may
    // hold its slot (another session may have made room for it), else false with the
    // reason.
    bool Admit(IHolder* holder, const std::string& profile, const std::string& user, bool admin,
               const std::string& source, std::string& refusal);
    // The session has ended; nothing for one that was never admitted.
    void Leave(IHolder* holder);
    // A connection finds every slot of the server of `profile` taken (every one of
    // `source`, when `ofSource`) and none still in its handshake: a session there makes
    // room when one may.
    void MakeRoom(const std::string& profile, const std::string& source, bool ofSource);

private:
    struct Entry {
        IHolder* holder;
        std::string profile;
        std::string user;
        std::string source;
        bool admin;
    };
    using Filter = std::function<bool(const Entry&)>;

    std::size_t Count(const Filter& filter) const;
    // Ends the oldest idle session of the user holding the most of the sessions that
    // `filter` selects, administrators' aside; false when none of them is idle.
    bool EvictFrom(const Filter& filter);
    // The user's count of new sessions in the interval under way.
    std::size_t& NewSessions(const std::string& user);

    Bounds m_bounds;
    std::list<Entry> m_entries; // oldest first
    struct Window {
        std::int64_t startMs = 0;
        std::size_t count = 0;
    };
    std::map<std::string, Window> m_newSessions;
};
