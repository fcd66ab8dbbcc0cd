/*
 * Tallies refused connections by event, profile and source, and writes one audit record per tally
 * instead of one per refusal. The first Count after a flush starts the timer, whose message leads
 * through OnInterval to Flush. Later counts leave a running timer alone, so a steady stream of
 * refusals cannot put the records off.
 */
#include "cRefusedConnections.h"

#include "fwk/cClock.h"
#include "fwk/cService.h"
#include "journalio/AuditApi.h"
#include "journalio/AuditVocabulary.h"

#include <ctime>
#include <set>

namespace {
const char* const kIntervalMsg = "TIMER::REFUSED-CONNECTIONS";

// Cuts to whole seconds: 1999 ms gives 1970-01-01T00:00:01Z.
std::string UtcText(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}
} // namespace

cRefusedConnections::cRefusedConnections(fwk::cService* service, unsigned intervalMs)
    : fwk::cMessageSink(service, "refusedConnections"),
      m_intervalMs(intervalMs),
      m_timer(service, false, this) {
    GetService()->RegisterMessageSink(this);
}

// Writes no records: tallies still pending are lost unless Flush ran before.
cRefusedConnections::~cRefusedConnections() {
    m_timer.Stop();
    GetService()->UnRegisterMessageSink(this);
}

void cRefusedConnections::InitMessageMap() {
    AddEntry(kIntervalMsg, &cRefusedConnections::OnInterval, nullptr);
}

bool cRefusedConnections::ProcessMsg(fwk::cMsg& msg) {
    return ProcessMessageHandlers(msg);
}

void cRefusedConnections::Count(const std::string& event, const std::string& profile,
                                const std::string& source, const std::string& reason) {
    auto key = std::make_tuple(event, profile, source);
    if (m_tallies.count(key) == 0) {
        // The map stays bounded however many addresses a peer has.
        std::set<std::string> sources;
        for (const auto& entry : m_tallies) {
            sources.insert(std::get<2>(entry.first));
        }
        // A source already tallied under another event or profile keeps its own name; only a new
        // one beyond the limit is merged into kOtherSources.
        if (sources.count(source) == 0 && sources.size() >= kMaxSources) {
            std::get<2>(key) = kOtherSources;
        }
    }
    Tally& tally = m_tallies[key];
    const std::int64_t now = fwk::cClock::NowMs();
    // The count is zero only for a tally just created, so firstMs is set once, while lastMs and
    // reason follow the latest refusal.
    if (tally.count++ == 0) {
        tally.firstMs = now;
    }
    tally.lastMs = now;
    tally.reason = reason;
    if (!m_timer.IsRunning()) {
        m_timer.Start(m_intervalMs, kIntervalMsg);
    }
}

void cRefusedConnections::Flush() {
    m_timer.Stop();
    std::map<std::tuple<std::string, std::string, std::string>, Tally> tallies;
    // Emptying the member first lets a refusal counted from here on open a new tally and start the
    // timer again.
    tallies.swap(m_tallies);
    for (const auto& [key, tally] : tallies) {
        const auto& [event, profile, source] = key;
        logClient::CreateAuditRecordWithUser(
            journalIO::kLogClassSystem, journalIO::kLevelError, event, "",
            profile + ": " + std::to_string(tally.count) + " connection" +
                (tally.count == 1 ? "" : "s") + " refused from " + source + " between " +
                UtcText(tally.firstMs) + " and " + UtcText(tally.lastMs) + ", last: " + tally.reason);
    }
}

void cRefusedConnections::OnInterval(fwk::cMsg& /*msg*/) {
    Flush();
}
