/*
 * Limits how many records repeated events can write: a tally hands its first records of an
 * interval straight to m_writer and only counts the later ones. Add finds or makes the tally and
 * starts the timer if it isn't running; the timer's message comes back through ProcessMsg to
 * OnInterval, which calls Flush. Flush writes one summary for each tally that counted something
 * and forgets them all, so the next Add opens a new interval. m_peersOfCause and m_peerTallies
 * must change together with m_entries, because Placed decides by them whether a peer still gets a
 * tally of its own.
 */
#include "journalio/cAuditBound.h"

#include "fwk/cClock.h"
#include "fwk/cService.h"

#include <ctime>

namespace logClient {

namespace {
const char* const kIntervalMsg = "TIMER::AUDIT-BOUND";

std::string UtcText(std::int64_t ms) {
    const auto seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}
} // namespace

cAuditBound::cAuditBound(fwk::cService* service, unsigned intervalMs, Writer writer)
    : fwk::cMessageSink(service, "auditBound"), m_intervalMs(intervalMs),
      m_writer(std::move(writer)), m_timer(service, false, this) {
    GetService()->RegisterMessageSink(this);
}

// Tallies still held are dropped here, not written; an owner that wants their summaries calls
// Flush first.
cAuditBound::~cAuditBound() {
    m_timer.Stop();
    GetService()->UnRegisterMessageSink(this);
}

void cAuditBound::InitMessageMap() {
    AddEntry(kIntervalMsg, &cAuditBound::OnInterval, nullptr);
}

bool cAuditBound::ProcessMsg(fwk::cMsg& msg) {
    return ProcessMessageHandlers(msg);
}

std::string cAuditBound::Between(const Tally& tally) {
    // One offset serves both times, so they keep their distance: with the wall clock at 10000 ms
    // and the monotonic clock at 4000, a firstMs of 1000 reads as 7000.
    const std::int64_t wallOffset = fwk::cClock::NowMs() - fwk::cClock::MonotonicMs();
    return "between " + UtcText(tally.firstMs + wallOffset) + " and " +
           UtcText(tally.lastMs + wallOffset);
}

std::string cAuditBound::Named(const Tally& tally) {
    if (!tally.others) {
        return tally.name;
    }
    std::string named;
    for (const std::string& name : tally.names) {
        named += (named.empty() ? "" : ", ") + name;
    }
    // The keys stop growing at kCountedPeers, so at that size the number is only a lower bound.
    // Below it, 7 keys with 3 names give "and 4 more".
    const std::size_t more = tally.keys.size() - tally.names.size();
    if (more > 0) {
        named += (tally.keys.size() < kCountedPeers ? " and " : " and at least ") +
                 std::to_string(more) + " more";
    }
    return named;
}

cAuditBound::Key cAuditBound::Placed(const std::string& cause, const Peer& peer) const {
    Key own(cause, false, peer.key);
    // A peer that already has its tally keeps it, even after the limits below are reached.
    if (peer.key.empty() || peer.trusted || m_entries.count(own) != 0) {
        return own;
    }
    const auto peers = m_peersOfCause.find(cause);
    const std::size_t ofCause = peers != m_peersOfCause.end() ? peers->second : 0;
    if (ofCause < kKeysPerCause && m_peerTallies < kMaxTallies) {
        return own;
    }
    // The flag keeps this shared tally distinct from the cause's tally for an empty peer key.
    return Key(cause, true, std::string());
}

void cAuditBound::CountOther(Tally& tally, const Peer& peer) {
    if (tally.keys.count(peer.key) != 0 || tally.keys.size() >= kCountedPeers) {
        return;
    }
    tally.keys.insert(peer.key);
    if (tally.names.size() < kNamed) {
        tally.names.push_back(peer.name);
    }
}

void cAuditBound::Add(const std::string& cause, const Peer& peer, const Record& record,
                      std::size_t passed, const Summary& summary) {
    const Key placed = Placed(cause, peer);
    auto found = m_entries.find(placed);
    if (found == m_entries.end()) {
        found = m_entries.emplace(placed, Entry{}).first;
        Tally& tally = found->second.tally;
        tally.others = std::get<1>(placed);
        if (!tally.others) {
            tally.name = peer.name;
        }
        if (!tally.others && !peer.key.empty() && !peer.trusted) {
            ++m_peersOfCause[cause];
            ++m_peerTallies;
        }
    }
    Entry& entry = found->second;
    if (!m_timer.IsRunning()) {
        m_timer.Start(m_intervalMs, kIntervalMsg);
    }
    Tally& tally = entry.tally;
    // A record that passes leaves no time, name or count, so a summary covers only the ones held
    // back.
    if (tally.passed < passed) {
        ++tally.passed;
        m_writer(record);
        return;
    }
    // The monotonic clock orders them; Between reads them as wall times.
    const std::int64_t now = fwk::cClock::MonotonicMs();
    if (tally.counted++ == 0) {
        tally.firstMs = now;
    }
    tally.lastMs = now;
    tally.last = record;
    if (tally.others) {
        CountOther(tally, peer);
    }
    // The latest counted call decides the summary; an empty one brings back the default text.
    entry.summary = summary;
}

void cAuditBound::Flush() {
    m_timer.Stop();
    // The writer runs on a local map, so an Add made from within it fills the new interval and
    // can't disturb this loop.
    std::map<Key, Entry> entries;
    entries.swap(m_entries);
    m_peersOfCause.clear();
    m_peerTallies = 0;
    for (const auto& [key, entry] : entries) {
        const Tally& tally = entry.tally;
        if (tally.counted == 0) {
            continue;
        }
        if (entry.summary) {
            m_writer(entry.summary(tally));
            continue;
        }
        Record told = tally.last;
        told.text = std::to_string(tally.counted) + (tally.passed > 0 ? " more " : " times ") +
                    Between(tally) + (tally.others ? " by " + Named(tally) : std::string()) +
                    ", the last: " + tally.last.text;
        m_writer(told);
    }
}

void cAuditBound::OnInterval(fwk::cMsg& /*msg*/) {
    Flush();
}

} // namespace logClient
