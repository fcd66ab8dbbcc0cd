#include "journalio/cAuditBound.h"

#include "fwk/cClock.h"
#include "fwk/cService.h"

#include <ctime>

namespace logClient {

namespace {
const char* const kIntervalMsg = "TIMER::AUDIT-BOUND";
} // namespace

cAuditBound::cAuditBound(fwk::cService* service, unsigned intervalMs, Writer writer)
    : fwk::cMessageSink(service, "auditBound"), m_intervalMs(intervalMs),
      m_writer(std::move(writer)), m_timer(service, false, this) {
    GetService()->RegisterMessageSink(this);
}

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

std::string cAuditBound::UtcText(std::int64_t ms) {
    const auto seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string cAuditBound::Placed(const std::string& cause, const std::string& key) const {
    if (m_entries.count(Key(cause, key)) != 0) {
        return key;
    }
    const auto keys = m_keysOfCause.find(cause);
    const std::size_t ofCause = keys != m_keysOfCause.end() ? keys->second : 0;
    return ofCause < kKeysPerCause && m_entries.size() < kMaxTallies ? key : kOtherKeys;
}

void cAuditBound::Add(const std::string& cause, const std::string& key, const Record& record,
                      std::size_t passed, const Summary& summary) {
    const Key placed(cause, Placed(cause, key));
    auto found = m_entries.find(placed);
    if (found == m_entries.end()) {
        found = m_entries.emplace(placed, Entry{}).first;
        found->second.tally.key = placed.second;
        ++m_keysOfCause[cause];
    }
    Entry& entry = found->second;
    if (!m_timer.IsRunning()) {
        m_timer.Start(m_intervalMs, kIntervalMsg);
    }
    Tally& tally = entry.tally;
    if (tally.passed < passed) {
        ++tally.passed;
        m_writer(record);
        return;
    }
    const std::int64_t now = fwk::cClock::NowMs();
    if (tally.counted++ == 0) {
        tally.firstMs = now;
    }
    tally.lastMs = now;
    tally.last = record;
    entry.summary = summary;
}

void cAuditBound::Flush() {
    m_timer.Stop();
    std::map<Key, Entry> entries;
    entries.swap(m_entries);
    m_keysOfCause.clear();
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
        told.text = std::to_string(tally.counted) + (tally.passed > 0 ? " more" : " times") +
                    " between " + UtcText(tally.firstMs) + " and " + UtcText(tally.lastMs) +
                    ", the last: " + tally.last.text;
        m_writer(told);
    }
}

void cAuditBound::OnInterval(fwk::cMsg& /*msg*/) {
    Flush();
}

} // namespace logClient
