// The connection records that are counted rather than written one by one: refused
// connections per user once the peer is known and per source before, connections
// without a request per user, one record each per interval, and a user's own connection
// records past the first few. Records go to the
// test; time is the test's.
#include "cConnectionTally.h"

#include "fwk/cService.h"
#include "fwktest/HeldClock.h"
#include "journalio/AuditVocabulary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned kIntervalMs = 60000;

class ConnectionTally : public testing::Test {
protected:
    fwk::cService service;
    std::vector<std::string> records; // "level event user: text"
    cConnectionTally tally{&service, kIntervalMs,
                           [this](const std::string& level, const std::string& event,
                                  const std::string& user, const std::string& text) {
                               records.push_back(level + " " + event + " " + user + ": " + text);
                           }};
    fwktest::HeldClock clock{service, 1767225600000LL}; // 2026-01-01T00:00:00Z
};

TEST_F(ConnectionTally, ConnectionsWithoutARequestMakeOneRecordPerUserAndInterval) {
    tally.CountUnused("service", "viewer", false, "Peer closed connection");
    clock.Pass(1000);
    tally.CountUnused("service", "viewer", false, "TLS-client error:connection slot reclaimed");
    tally.CountUnused("service", "emt", false, "Peer closed connection");
    tally.Count(journalIO::kEventTlsConnect, "service", "", "127.0.0.2", "TLS handshake timeout");
    clock.Pass(2000);
    tally.CountUnused("service", "viewer", false, "Peer closed connection");
    EXPECT_TRUE(records.empty()) << "written once the interval is over";
    clock.Pass(kIntervalMs - 3000);
    EXPECT_EQ(records,
              (std::vector<std::string>{
                  "error Tls.Connect : service: 1 connection refused from 127.0.0.2 between "
                  "2026-01-01T00:00:01Z and 2026-01-01T00:00:01Z, last: TLS handshake timeout",
                  "info Tls.Connect emt: service: 1 connection without a request served "
                  "between 2026-01-01T00:00:01Z and 2026-01-01T00:00:01Z, last: Peer closed "
                  "connection",
                  "info Tls.Connect viewer: service: 3 connections without a request served "
                  "between 2026-01-01T00:00:00Z and 2026-01-01T00:00:03Z, last: Peer closed "
                  "connection"}));

    // The next interval starts with the next count.
    records.clear();
    clock.Pass(5 * kIntervalMs);
    EXPECT_TRUE(records.empty());
    tally.CountUnused("service", "viewer", false, "HTTP connection closed");
    clock.Pass(kIntervalMs);
    EXPECT_EQ(records, std::vector<std::string>{
                           "info Tls.Connect viewer: service: 1 connection without a request "
                           "served between 2026-01-01T00:06:00Z and 2026-01-01T00:06:00Z, "
                           "last: HTTP connection closed"});
}

// However many users and sources come, an interval writes a bounded number of records;
// those past the bound are named in the record that tells them.
TEST_F(ConnectionTally, UsersAndSourcesPastTheBoundCountTogether) {
    using logClient::cAuditBound;
    for (std::size_t i = 0; i < cAuditBound::kMaxTallies + 50; ++i) {
        tally.CountUnused("service", "user" + std::to_string(i), false, "Peer closed connection");
        tally.Count(journalIO::kEventTlsConnect, "service", "", "10.0." + std::to_string(i),
                    "refused");
    }
    tally.Flush();
    // Of each kind, the users or sources kept apart and one record for the others.
    EXPECT_EQ(records.size(), 2 * (cAuditBound::kKeysPerCause + 1));
    const std::string more =
        " and at least " + std::to_string(cAuditBound::kCountedPeers - 3) + " more between";
    std::size_t others = 0;
    for (const std::string& record : records) {
        others += record.find("info Tls.Connect : service: 298 connections without a request "
                              "served by user8, user9, user10" +
                              more) == 0 ||
                          record.find("error Tls.Connect : service: 298 connections refused from "
                                      "10.0.8, 10.0.9, 10.0.10" +
                                      more) == 0
                      ? 1
                      : 0;
    }
    EXPECT_EQ(others, 2u);
}

// A peer known by its user is one peer from any address, its address kept in the text; an
// administrator is never counted with others.
TEST_F(ConnectionTally, AUserIsOnePeerFromAnyAddressAndAnAdministratorIsKeptApart) {
    using logClient::cAuditBound;
    for (int i = 1; i <= 12; ++i) {
        tally.Count(journalIO::kEventTlsConnect, "service", "viewer",
                    "127.0.0." + std::to_string(i), "too many sessions of viewer");
    }
    for (std::size_t i = 0; i < cAuditBound::kKeysPerCause + 1; ++i) {
        tally.CountUnused("service", "user" + std::to_string(i), false, "Peer closed connection");
    }
    tally.CountUnused("service", "root", true, "Peer closed connection");
    tally.Flush();
    const std::string unused = ": service: 1 connection without a request served";
    const std::string times = " between 2026-01-01T00:00:00Z and 2026-01-01T00:00:00Z, last: ";
    std::vector<std::string> expected{
        "error Tls.Connect viewer: service: 12 connections refused from user viewer" + times +
            "too many sessions of viewer (from 127.0.0.12)",
        "info Tls.Connect root" + unused + times + "Peer closed connection"};
    for (std::size_t i = 0; i < cAuditBound::kKeysPerCause; ++i) {
        expected.push_back("info Tls.Connect user" + std::to_string(i) + unused + times +
                           "Peer closed connection");
    }
    expected.push_back("info Tls.Connect " + unused + " by user8" + times +
                       "Peer closed connection");
    EXPECT_EQ(records, expected);
}

// A user's own connection records: the first few of an interval as they come, the
// rest in one record; an administrator's never pass here (the service writes them).
TEST_F(ConnectionTally, AUsersConnectionRecordsPastTheFirstFewMakeOneRecord) {
    for (int i = 0; i < 30; ++i) {
        tally.Session("service", "viewer", journalIO::kLevelInfo,
                      i % 2 == 0 ? journalIO::kEventTlsConnect : journalIO::kEventTlsClose,
                      "service");
        clock.Pass(1000);
    }
    tally.Session("service", "emt", journalIO::kLevelInfo, journalIO::kEventTlsConnect, "service");
    ASSERT_EQ(records.size(), cConnectionTally::kSessionRecords + 1);
    EXPECT_EQ(records[0], "info Tls.Connect viewer: service");
    EXPECT_EQ(records[1], "info Tls.Close viewer: service");
    EXPECT_EQ(records.back(), "info Tls.Connect emt: service") << "another user is written";
    clock.Pass(kIntervalMs - 30000);
    ASSERT_EQ(records.size(), cConnectionTally::kSessionRecords + 2);
    EXPECT_EQ(records.back(),
              "info Tls.Close viewer: service: 26 more connection records between "
              "2026-01-01T00:00:04Z and 2026-01-01T00:00:29Z, last: Tls.Close service");
}

} // namespace
