#pragma once

#include "fwk/cMessageSink.h"
#include "fwk/cTimer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace logClient {

// The audit records that a peer can cause as often as it likes (a refused certificate,
// a failed login, a refused request, a body that does not parse), passed per cause and
// key and interval: of each cause (a call site, a kind of refusal) and key (the peer:
// its address, its user, its certificate), the first few records of an interval are
// written as they come; the others are counted and told by one record when the interval
// ends, with their count, the first and the last time and the last one's text. However
// often a peer fails, it adds a few records per interval and cannot push the others'
// records out of the audit trail. The interval starts with the first record after a
// quiet one.
//
// Keys are kept apart up to kKeysPerCause of a cause and kMaxTallies in all; the keys of
// any further peer count together, as kOtherKeys of that cause.
class cAuditBound : public fwk::cMessageSink {
public:
    static constexpr unsigned kIntervalMs = 60000;
    // Written as they come, of one cause and key per interval, unless the caller says.
    static constexpr std::size_t kPassed = 5;
    static constexpr std::size_t kKeysPerCause = 8;
    static constexpr std::size_t kMaxTallies = 256;
    static constexpr const char* kOtherKeys = "others";

    // What one audit record says.
    struct Record {
        std::string domain; // the log class
        std::string level;
        std::string event;
        std::string subject; // empty: the writer's own (the process)
        std::string user;
        std::string text;
    };
    // The records of one cause and key in the interval.
    struct Tally {
        std::string key;
        std::size_t passed = 0; // written as they came
        std::size_t counted = 0;
        std::int64_t firstMs = 0; // of the counted ones
        std::int64_t lastMs = 0;
        Record last; // the last counted one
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

    // Writes `record` while its cause and key have passed fewer than `passed` records in
    // this interval, else counts it; the count is told by `summary`, or without one by
    // the last record with its text led by the count and the times ("4 more between
    // <first> and <last>, the last: <text>").
    void Add(const std::string& cause, const std::string& key, const Record& record,
             std::size_t passed = kPassed, const Summary& summary = nullptr);
    // Tells what is counted and starts a new interval.
    void Flush();

    // A time of the framework clock as "YYYY-MM-DDThh:mm:ssZ".
    static std::string UtcText(std::int64_t ms);

    void InitMessageMap() override;
    bool ProcessMsg(fwk::cMsg& msg) override;

private:
    struct Entry {
        Tally tally;
        Summary summary;
    };
    using Key = std::pair<std::string, std::string>; // cause, key

    void OnInterval(fwk::cMsg& msg);
    // The key a record of `cause` counts under: its own while there is room.
    std::string Placed(const std::string& cause, const std::string& key) const;

    unsigned m_intervalMs;
    Writer m_writer;
    fwk::cTimer m_timer;
    std::map<Key, Entry> m_entries;
    std::map<std::string, std::size_t> m_keysOfCause;
};

} // namespace logClient
