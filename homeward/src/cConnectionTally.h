#pragma once

#include "journalio/cAuditBound.h"

#include <cstddef>
#include <functional>
#include <string>

// The connection records a peer could otherwise repeat without end, passed through one
// audit bound (logClient::cAuditBound) per interval: refused connections (a failed or late
// handshake, a refused certificate, no free slot, too many sessions of a user), per user
// once the peer is known and per source address before, and authenticated connections
// that ended without a request, per user, are only counted, one record each per
// interval with the count, the first and the last time and the last reason (of the peers
// past the bound, named); a user's own connection records (Tls.Connect, Tls.Close)
// are written while the user has had fewer than kSessionRecords in the interval and
// counted past them. However often a peer connects, it adds a few records per interval,
// so it cannot push the real records out of the audit trail.
class cConnectionTally {
public:
    // A user's connection records written one by one per interval: two connections'
    // worth, so a user who connects now and then is written as before.
    static constexpr std::size_t kSessionRecords = 4;

    // Writes one audit record of the log class "system".
    using Writer = std::function<void(const std::string& level, const std::string& event,
                                      const std::string& user, const std::string& text)>;

    // Writes the counted records `intervalMs` after the first record of an interval,
    // through `writer` (the audit log when none is given).
    cConnectionTally(fwk::cService* service, unsigned intervalMs, Writer writer = nullptr);

    // One refused connection: the audit event it would have been ("Tls.Connect",
    // "Tls.Authenticate"), the HAN profile, the user the peer authenticated as (empty
    // while it is not known), the peer's address and the reason.
    void Count(const std::string& event, const std::string& profile, const std::string& user,
               const std::string& source, const std::string& reason);
    // One connection of `user` (an administrator when `admin`) on the HAN profile that
    // ended without a request, and how.
    void CountUnused(const std::string& profile, const std::string& user, bool admin,
                     const std::string& reason);
    // One record of a connection of `user` on the HAN profile that is its own.
    void Session(const std::string& profile, const std::string& user, const std::string& level,
                 const std::string& event, const std::string& text);
    // Writes what is counted and starts a new interval.
    void Flush() { m_bound.Flush(); }

private:
    Writer m_writer;
    logClient::cAuditBound m_bound;
};
