#include "cConnectionTally.h"

#include "fwk/cClock.h"
#include "fwk/cService.h"
#include "journalio/AuditApi.h"
#include "journalio/AuditVocabulary.h"

#include <ctime>

namespace {
const char* const kIntervalMsg = "TIMER::REFUSED-CONNECTIONS";

std::string UtcText(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}
} // namespace

cConnectionTally::cConnectionTally(fwk::cService* service, unsigned intervalMs, Writer writer)
    : fwk::cMessageSink(service, "connectionTally"), m_intervalMs(intervalMs),
      m_writer(std::move(writer)), m_timer(service, false, this) {
    if (!m_writer) {
        m_writer = [](const std::string& level, const std::string& event, const std::string& user,
                      const std::string& text) {
            logClient::CreateAuditRecordWithUser(journalIO::kLogClassSystem, level, event, user,
                                                 text);
        };
    }
    GetService()->RegisterMessageSink(this);
}

cConnectionTally::~cConnectionTally() {
    m_timer.Stop();
    GetService()->UnRegisterMessageSink(this);
}

void cConnectionTally::InitMessageMap() {
    AddEntry(kIntervalMsg, &cConnectionTally::OnInterval, nullptr);
}

bool cConnectionTally::ProcessMsg(fwk::cMsg& msg) {
    return ProcessMessageHandlers(msg);
}

void cConnectionTally::Count(const std::string& event, const std::string& profile,
                             const std::string& source, const std::string& reason) {
    Add(Key(event, profile, "", source), reason);
}

void cConnectionTally::CountUnused(const std::string& profile, const std::string& user,
                                   const std::string& reason) {
    Add(Key(journalIO::kEventTlsConnect, profile, user, ""), reason);
}

void cConnectionTally::Add(Key key, const std::string& reason) {
    // The map stays bounded however many addresses a peer has.
    if (m_tallies.size() >= kMaxTallies && m_tallies.count(key) == 0) {
        if (std::get<2>(key).empty()) {
            std::get<3>(key) = kOtherSources;
        } else {
            std::get<2>(key) = kOtherUsers;
        }
    }
    Tally& tally = m_tallies[key];
    const std::int64_t now = fwk::cClock::NowMs();
    if (tally.count++ == 0) {
        tally.firstMs = now;
    }
    tally.lastMs = now;
    tally.reason = reason;
    if (!m_timer.IsRunning()) {
        m_timer.Start(m_intervalMs, kIntervalMsg);
    }
}

void cConnectionTally::Flush() {
    m_timer.Stop();
    std::map<Key, Tally> tallies;
    tallies.swap(m_tallies);
    for (const auto& [key, tally] : tallies) {
        const auto& [event, profile, user, source] = key;
        const std::string what =
            user.empty() ? " refused from " + source : " without a request served";
        m_writer(user.empty() ? journalIO::kLevelError : journalIO::kLevelInfo, event, user,
                 profile + ": " + std::to_string(tally.count) + " connection" +
                     (tally.count == 1 ? "" : "s") + what + " between " + UtcText(tally.firstMs) +
                     " and " + UtcText(tally.lastMs) + ", last: " + tally.reason);
    }
}

void cConnectionTally::OnInterval(fwk::cMsg& /*msg*/) {
    Flush();
}
