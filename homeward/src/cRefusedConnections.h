#pragma once

#include "fwk/cMessageSink.h"
#include "fwk/cTimer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

// Connections refused before their peer was known (a failed or late handshake, a
// refused certificate, no free slot), counted per profile, event and source address
// and written as one audit record each per interval: the count, the first and the
// last time and the last reason. However often a peer connects, it adds one record
// per interval, so it cannot push the real records out of the audit trail.
class cRefusedConnections : public fwk::cMessageSink {
public:
    // Sources counted apart; the refusals of any further source count together.
    static constexpr std::size_t kMaxSources = 256;
    static constexpr const char* kOtherSources = "other sources";

    // Writes the records `intervalMs` after the first refusal of an interval.
    cRefusedConnections(fwk::cService* service, unsigned intervalMs);
    ~cRefusedConnections() override;
    cRefusedConnections(const cRefusedConnections&) = delete;
    cRefusedConnections& operator=(const cRefusedConnections&) = delete;

    // One refused connection: the audit event it would have been ("Tls.Connect",
    // "Tls.Authenticate"), the HAN profile, the peer's address and the reason.
    void Count(const std::string& event, const std::string& profile, const std::string& source,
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
    void OnInterval(fwk::cMsg& msg);

    unsigned m_intervalMs;
    fwk::cTimer m_timer;
    // (event, profile, source) to its tally.
    std::map<std::tuple<std::string, std::string, std::string>, Tally> m_tallies;
};
