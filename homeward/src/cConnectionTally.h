#pragma once

#include "fwk/cMessageSink.h"
#include "fwk/cTimer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>

// The connection records a peer could otherwise repeat without end, counted and written
// as one audit record each per interval, with the count, the first and the last time
// and the last reason: connections refused before their peer was known (a failed or
// late handshake, a refused certificate, no free slot), per source address, and
// authenticated connections that ended without a request, per user. However often a
// peer connects, it adds a record or two per interval, so it cannot push the real
// records out of the audit trail.
class cConnectionTally : public fwk::cMessageSink {
public:
    // Sources and users counted apart; those of any further one count together.
    static constexpr std::size_t kMaxTallies = 256;
    static constexpr const char* kOtherSources = "other sources";
    static constexpr const char* kOtherUsers = "other users";

    // Writes one audit record of the log class "system".
    using Writer = std::function<void(const std::string& level, const std::string& event,
                                      const std::string& user, const std::string& text)>;

    // Writes the records `intervalMs` after the first count of an interval, through
    // `writer` (the audit log when none is given).
    cConnectionTally(fwk::cService* service, unsigned intervalMs, Writer writer = nullptr);
    ~cConnectionTally() override;
    cConnectionTally(const cConnectionTally&) = delete;
    cConnectionTally& operator=(const cConnectionTally&) = delete;

    // One refused connection: the audit event it would have been ("Tls.Connect",
    // "Tls.Authenticate"), the HAN profile, the peer's address and the reason.
    void Count(const std::string& event, const std::string& profile, const std::string& source,
               const std::string& reason);
    // One connection of `user` on the HAN profile that ended without a request, and how.
    void CountUnused(const std::string& profile, const std::string& user,
                     const std::string& reason);
    // Writes what is counted and starts a new interval.
    void Flush();

    void InitMessageMap() override;
    bool ProcessMsg(fwk::cMsg& msg) override;

private:
    struct Tally {
        std::size_t count = 0;
        std::int64_t firstMs = 0;
        std::int64_t lastMs = 0;
        std::string reason;
    };
    // (event, profile, user, source): a refused connection has no user yet, an unused
    // one is counted by its user.
    using Key = std::tuple<std::string, std::string, std::string, std::string>;

    void Add(Key key, const std::string& reason);
    void OnInterval(fwk::cMsg& msg);

    unsigned m_intervalMs;
    Writer m_writer;
    fwk::cTimer m_timer;
    std::map<Key, Tally> m_tallies;
};
