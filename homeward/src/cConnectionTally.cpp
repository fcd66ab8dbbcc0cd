#include "cConnectionTally.h"

#include "journalio/AuditApi.h"
#include "journalio/AuditVocabulary.h"

namespace {
using logClient::cAuditBound;

// "<profile>: <n> connection(s) refused from <source>" or "... without a request served",
// then " between <first> and <last>, last: <reason>". The key, the source or the user,
// may be the one that peers past the bound share.
cAuditBound::Summary Told(const std::string& profile, bool refused) {
    return [profile, refused](const cAuditBound::Tally& tally) {
        cAuditBound::Record told = tally.last;
        if (!refused) {
            told.user = tally.key;
        }
        told.text = profile + ": " + std::to_string(tally.counted) + " connection" +
                    (tally.counted == 1 ? "" : "s") +
                    (refused ? " refused from " + tally.key : " without a request served") +
                    " between " + cAuditBound::UtcText(tally.firstMs) + " and " +
                    cAuditBound::UtcText(tally.lastMs) + ", last: " + tally.last.text;
        return told;
    };
}
} // namespace

cConnectionTally::cConnectionTally(fwk::cService* service, unsigned intervalMs, Writer writer)
    : m_writer(std::move(writer)),
      m_bound(service, intervalMs, [this](const cAuditBound::Record& record) {
          m_writer(record.level, record.event, record.user, record.text);
      }) {
    if (!m_writer) {
        m_writer = [](const std::string& level, const std::string& event, const std::string& user,
                      const std::string& text) {
            logClient::CreateAuditRecordWithUser(journalIO::kLogClassSystem, level, event, user,
                                                 text);
        };
    }
}

void cConnectionTally::Count(const std::string& event, const std::string& profile,
                             const std::string& source, const std::string& reason) {
    m_bound.Add("refused " + event + " " + profile, source,
                {journalIO::kLogClassSystem, journalIO::kLevelError, event, "", "", reason}, 0,
                Told(profile, true));
}

void cConnectionTally::CountUnused(const std::string& profile, const std::string& user,
                                   const std::string& reason) {
    m_bound.Add("unused " + profile, user,
                {journalIO::kLogClassSystem, journalIO::kLevelInfo, journalIO::kEventTlsConnect, "",
                 user, reason},
                0, Told(profile, false));
}

void cConnectionTally::Session(const std::string& profile, const std::string& user,
                               const std::string& level, const std::string& event,
                               const std::string& text) {
    m_bound.Add("sessions " + profile, user,
                {journalIO::kLogClassSystem, level, event, "", user, text}, kSessionRecords,
                [profile](const cAuditBound::Tally& tally) {
                    cAuditBound::Record told = tally.last;
                    told.user = tally.key;
                    told.text = profile + ": " + std::to_string(tally.counted) +
                                " more connection record" + (tally.counted == 1 ? "" : "s") +
                                " between " + cAuditBound::UtcText(tally.firstMs) + " and " +
                                cAuditBound::UtcText(tally.lastMs) + ", last: " + tally.last.event +
                                " " + tally.last.text;
                    return told;
                });
}
