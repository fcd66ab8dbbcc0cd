/*
 * Words three kinds of connection events (refusals, connections without a request, a user's own
 * records) as audit records and hands them to one shared audit bound. Each call passes a key text,
 * a peer, the record itself and a lambda that words the summary from the bound's tally. What the
 * bound gives out comes back through the callback set in the constructor and ends in m_writer.
 */
#include "cConnectionTally.h"

#include "journalio/AuditApi.h"
#include "journalio/AuditVocabulary.h"

namespace {
using logClient::cAuditBound;

// A summary of a tally's connections: its user, none for the peers counted together.
cAuditBound::Record Told(const cAuditBound::Tally& tally) {
    cAuditBound::Record told = tally.last;
    // With `others` set the summary speaks for several peers, so the last one's name would be
    // wrong in the user field; level and event stay those of the last record.
    told.user = tally.others ? std::string() : tally.last.user;
    return told;
}

std::string Connections(std::size_t count) {
    return std::to_string(count) + " connection" + (count == 1 ? "" : "s");
}
} // namespace

// The bound's callback keeps `this` and reads m_writer at each call. m_writer is declared before
// m_bound, so it is built first and destroyed last.
cConnectionTally::cConnectionTally(fwk::cService* service, unsigned intervalMs, Writer writer)
    : m_writer(std::move(writer)),
      m_bound(service, intervalMs, [this](const cAuditBound::Record& record) {
          m_writer(record.level, record.event, record.user, record.text);
      }) {
    // Calling an empty std::function throws, so the audit log is put in here, before a record can
    // be added.
    if (!m_writer) {
        m_writer = [](const std::string& level, const std::string& event, const std::string& user,
                      const std::string& text) {
            logClient::CreateAuditRecordWithUser(journalIO::kLogClassSystem, level, event, user,
                                                 text);
        };
    }
}

void cConnectionTally::Count(const std::string& event, const std::string& profile,
                             const std::string& user, const std::string& source,
                             const std::string& reason) {
    // A peer known by its user is one peer from any address; the address stays in the text.
    const cAuditBound::Peer peer = user.empty()
                                       ? cAuditBound::Peer{source, source, false}
                                       : cAuditBound::Peer{"user " + user, "user " + user, false};
    // Example: user u1 refused from s1 as "late" gives the peer "user u1" and the text "late (from
    // s1)"; without a user the peer is s1 and the text is "late".
    m_bound.Add("refused " + event + " " + profile, peer,
                {journalIO::kLogClassSystem, journalIO::kLevelError, event, "", user,
                 user.empty() ? reason : reason + " (from " + source + ")"},
                0, [profile](const cAuditBound::Tally& tally) {
                    // "<profile>: <n> connection(s) refused from <peers> between <first>
                    // and <last>, last: <reason>"
                    cAuditBound::Record told = Told(tally);
                    told.text = profile + ": " + Connections(tally.counted) + " refused from " +
                                cAuditBound::Named(tally) + " " + cAuditBound::Between(tally) +
                                ", last: " + tally.last.text;
                    return told;
                });
}

void cConnectionTally::CountUnused(const std::string& profile, const std::string& user, bool admin,
                                   const std::string& reason) {
    m_bound.Add("unused " + profile, cAuditBound::Peer{user, user, admin},
                {journalIO::kLogClassSystem, journalIO::kLevelInfo, journalIO::kEventTlsConnect, "",
                 user, reason},
                0, [profile](const cAuditBound::Tally& tally) {
                    cAuditBound::Record told = Told(tally);
                    // The text names peers when several are counted together; for a single one,
                    // Told has left its name in the user field.
                    told.text = profile + ": " + Connections(tally.counted) +
                                " without a request served" +
                                (tally.others ? " by " + cAuditBound::Named(tally) : "") + " " +
                                cAuditBound::Between(tally) + ", last: " + tally.last.text;
                    return told;
                });
}

void cConnectionTally::Session(const std::string& profile, const std::string& user,
                               const std::string& level, const std::string& event,
                               const std::string& text) {
    m_bound.Add("sessions " + profile, cAuditBound::Peer{user, user, false},
                {journalIO::kLogClassSystem, level, event, "", user, text}, kSessionRecords,
                [profile](const cAuditBound::Tally& tally) {
                    cAuditBound::Record told = Told(tally);
                    // "More", because the first kSessionRecords (4) were written one by one: six
                    // records of a user in an interval end as "2 more connection records". The
                    // last event goes into the text since records of different events share this
                    // key.
                    told.text = profile + ": " + std::to_string(tally.counted) +
                                " more connection record" + (tally.counted == 1 ? "" : "s") +
                                (tally.others ? " by " + cAuditBound::Named(tally) : "") + " " +
                                cAuditBound::Between(tally) + ", last: " + tally.last.event + " " +
                                tally.last.text;
                    return told;
                });
}
