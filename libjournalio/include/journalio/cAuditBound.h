#pragma once

#include "fwk/cMessageSink.h"
#include "fwk/cTimer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace logClient {

// The audit records that a peer can cause as often as it likes (a refused certificate,
// a failed login, a refused request, a body that does not parse), passed per cause and
// peer and interval: of each cause (a call site, a kind of refusal) and peer (its user,
// its certificate, its address while it has no user), the first few records of an
// interval are written as they come; the others are counted and told by one record when
// the interval ends, with their count, the first and the last time and the last one's
// text. However often a peer fails, it adds a few records per interval and cannot push
// the others' records out of the audit trail. The interval starts with the first record
// after a quiet one.
//
// Peers are kept apart up to kKeysPerCause of a cause and kMaxTallies in all; any
// further peer counts together with the others of that cause, and the record that tells
// them names the first few. The process's own records (no peer) and an administrator's
// are always kept apart: the process's are its own, and an administrator is trusted.
class cAuditBound : public fwk::cMessageSink {
public:
    static constexpr unsigned kIntervalMs = 60000;
    // Written as they come, of one cause and peer per interval, unless the caller says.
    static constexpr std::size_t kPassed = 5;
    static constexpr std::size_t kKeysPerCause = 8;
    static constexpr std::size_t kMaxTallies = 256;
    // Of the peers counted together, the record that tells them names this many and
    // counts how many more, up to kCountedPeers.
    static constexpr std::size_t kNamed = 3;
    static constexpr std::size_t kCountedPeers = 64;

    // What one audit record says.
    struct Record {
        std::string domain; // the log class
        std::string level;
        std::string event;
        std::string subject; // empty: the writer's own (the process)
        std::string user;
        std::string text;
    };
    // Whom a record is counted for.
    struct Peer {
        std::string key;      // empty: the process's own record
        std::string name;     // how a record names the peer
        bool trusted = false; // an administrator
    };
    // The records of one cause and peer, or of the peers counted together, in the
    // interval.
    struct Tally {
        bool others = false;    // the peers past the bound
        std::string name;       // the peer's; of the others, see Named
        std::size_t passed = 0; // written as they came
        std::size_t counted = 0;
        std::int64_t firstMs = 0; // of the counted ones, on the monotonic clock
        std::int64_t lastMs = 0;
        Record last; // the last counted one
        // Of the others: the first kNamed peers counted, by name, and the keys of at most
        // kCountedPeers of them.
        std::vector<std::string> names;
        std::set<std::string> keys;
    };
    using Writer = std::function<void(const Record& record)>;
    // The record that tells a tally's counted records.
    using Summary = std::function<Record(const Tally& tally)>;

    // Writes through `writer`; the records counted in an interval are told `intervalMs`
    // after it began.
    cAuditBound(fwk::cService* service, unsigned intervalMs, Writer writer);
    ~cAuditBound() override;
    cAuditBound(const cAuditBound&) = delete;
    cAuditBound& operator=(const cAuditBound&) = delete;

    // Writes `record` while its cause and peer have passed fewer than `passed` records in
    // this interval, else counts it; the count is told by `summary`, or without one by
    // the last record with its text led by the count and the times ("4 more between
    // <first> and <last>, the last: <text>"; of the others "... by <names>, the
    // last: ...").
    void Add(const std::string& cause, const Peer& peer, const Record& record,
             std::size_t passed = kPassed, const Summary& summary = nullptr);
    // Tells what is counted and starts a new interval.
    void Flush();

    // "between <first> and <last>": the wall times ("YYYY-MM-DDThh:mm:ssZ") of the
    // tally's first and last counted record, both from one reading of the wall clock
    // against the monotonic one, so they keep their order however the wall clock is set
    // meanwhile.
    static std::string Between(const Tally& tally);
    // Whom a tally counts: its peer's name; of the others, the first few names and how
    // many more ("a, b, c and 4 more").
    static std::string Named(const Tally& tally);

    void InitMessageMap() override;
    bool ProcessMsg(fwk::cMsg& msg) override;

private:
    struct Entry {
        Tally tally;
        Summary summary;
    };
    using Key = std::tuple<std::string, bool, std::string>; // cause, others, peer key

    void OnInterval(fwk::cMsg& msg);
    // The tally a record of `cause` and `peer` counts under: its own while there is room.
    Key Placed(const std::string& cause, const Peer& peer) const;
    static void CountOther(Tally& tally, const Peer& peer);

    unsigned m_intervalMs;
    Writer m_writer;
    fwk::cTimer m_timer;
    std::map<Key, Entry> m_entries;
    // The peers kept apart, of each cause and in all (the process's own and the
    // administrators' tallies not counted).
    std::map<std::string, std::size_t> m_peersOfCause;
    std::size_t m_peerTallies = 0;
};

} // namespace logClient
