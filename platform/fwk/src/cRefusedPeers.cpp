/*
 * Reduces a stream of refusals to one trace line at once and then at most one summary per
 * interval. Count opens a tally with its timer; OnInterval reports what has gathered and rearms
 * the timer, or drops the tally when nothing came. A tally therefore lives as long as a timer is
 * pending for it.
 */
#include "cRefusedPeers.h"

#include "fwk/cClock.h"
#include "fwk/cTracepoint.h"

namespace fwk {

// The pending timers capture this, so they are cancelled before the tallies go.
cRefusedPeers::~cRefusedPeers() {
    for (const auto& entry : m_tallies) {
        m_reactor.Cancel(entry.second.timer);
    }
}

void cRefusedPeers::Count(const std::string& given, const std::string& reason) {
    // With 64 tallies open a new source is counted under the shared name, which may itself become
    // the 65th entry.
    const std::string source =
        m_tallies.count(given) != 0 || m_tallies.size() < kMaxSources ? given : kOtherSources;
    auto found = m_tallies.find(source);
    if (found != m_tallies.end()) {
        ++found->second.count;
        found->second.reason = reason;
        return;
    }
    FWK_TRACE("FWK", "044", 1, "bus connection refused: " + reason, source);
    Tally& tally = m_tallies[source];
    tally.timer = m_reactor.Schedule(cClock::MonotonicMs() + kIntervalMs,
                                     [this, source] { OnInterval(source); });
}

void cRefusedPeers::OnInterval(const std::string& source) {
    auto found = m_tallies.find(source);
    if (found == m_tallies.end()) {
        return;
    }
    Tally& tally = found->second;
    if (tally.count == 0) {
        // A quiet interval: the next refusal is traced at once again.
        m_tallies.erase(found);
        return;
    }
    FWK_TRACE("FWK", "045", 1,
              std::to_string(tally.count) + " more bus connection" + (tally.count == 1 ? "" : "s") +
                  " refused in " + std::to_string(kIntervalMs / 1000) +
                  " s, the last: " + tally.reason,
              source);
    tally.count = 0;
    tally.timer = m_reactor.Schedule(cClock::MonotonicMs() + kIntervalMs,
                                     [this, source] { OnInterval(source); });
}

} // namespace fwk
