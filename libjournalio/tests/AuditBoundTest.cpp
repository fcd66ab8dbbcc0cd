// The bound of the audit records a peer can cause at will: per cause and peer, the first
// few of an interval written, the rest told in one record when it ends; peers past the
// bound counted together and named, but never the process's own records or an
// administrator's. Records go to the test; time is the test's.
#include "journalio/cAuditBound.h"

#include "fwk/cClock.h"
#include "fwk/cService.h"
#include "fwktest/HeldClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using logClient::cAuditBound;

constexpr unsigned kIntervalMs = 60000;

cAuditBound::Peer PeerOf(const std::string& name) {
    return cAuditBound::Peer{"user " + name, name, false};
}

class AuditBound : public testing::Test {
protected:
    void Fail(const std::string& cause, const cAuditBound::Peer& peer, const std::string& text) {
        bound.Add(cause, peer, {"manufactor", "error", "System.Trace", cause, "", text});
    }
    void Fail(const std::string& cause, const std::string& name, const std::string& text) {
        Fail(cause, PeerOf(name), text);
    }

    fwk::cService service;
    std::vector<std::string> records; // "subject level: text"
    cAuditBound bound{&service, kIntervalMs, [this](const cAuditBound::Record& record) {
                          records.push_back(record.subject + " " + record.level + ": " +
                                            record.text);
                      }};
    fwktest::HeldClock clock{service, 1767225600000LL}; // 2026-01-01T00:00:00Z
};

TEST_F(AuditBound, ThePeerPastTheFirstFewOfAnIntervalIsToldInOneRecord) {
    // One guess a second, from 00:00:00 on.
    constexpr int kGuesses = cAuditBound::kPassed + 7;
    std::vector<std::string> expected;
    for (int i = 1; i <= kGuesses; ++i) {
        Fail("KMB/a.cpp-717", "viewer", "guess " + std::to_string(i));
        clock.Pass(1000);
        if (i <= static_cast<int>(cAuditBound::kPassed)) {
            expected.push_back("KMB/a.cpp-717 error: guess " + std::to_string(i));
        }
    }
    // Another peer, and another cause of the same peer, pass their own few.
    Fail("KMB/a.cpp-717", "emt", "guess of emt");
    Fail("KMB/a.cpp-718", "viewer", "locked");
    expected.push_back("KMB/a.cpp-717 error: guess of emt");
    expected.push_back("KMB/a.cpp-718 error: locked");
    EXPECT_EQ(records, expected);

    records.clear();
    clock.Pass(kIntervalMs - kGuesses * 1000);
    EXPECT_EQ(records,
              std::vector<std::string>{"KMB/a.cpp-717 error: 7 more between 2026-01-01T00:00:0" +
                                       std::to_string(cAuditBound::kPassed) +
                                       "Z and 2026-01-01T00:00:" + std::to_string(kGuesses - 1) +
                                       "Z, the last: guess " + std::to_string(kGuesses)});

    // A new interval passes the first few again; a quiet one tells nothing.
    records.clear();
    clock.Pass(5 * kIntervalMs);
    EXPECT_TRUE(records.empty());
    Fail("KMB/a.cpp-717", "viewer", "guess 11");
    EXPECT_EQ(records, std::vector<std::string>{"KMB/a.cpp-717 error: guess 11"});
}

// However many peers come, an interval writes a bounded number of records, and the one
// that tells the peers counted together names the first few.
TEST_F(AuditBound, PeersPastTheBoundCountTogether) {
    constexpr std::size_t kRepeats = cAuditBound::kPassed + 2;
    for (std::size_t i = 0; i < cAuditBound::kMaxTallies + 50; ++i) {
        for (std::size_t repeat = 0; repeat < kRepeats; ++repeat) {
            Fail("CRYPTD/a.cpp-010", "certificate " + std::to_string(i), "refused");
        }
    }
    const std::size_t apart = cAuditBound::kKeysPerCause + 1;
    EXPECT_EQ(records.size(), apart * cAuditBound::kPassed);
    bound.Flush();
    EXPECT_EQ(records.size(), apart * (cAuditBound::kPassed + 1));
    EXPECT_EQ(records.back().find("CRYPTD/a.cpp-010 error: "), 0u) << records.back();
    const std::size_t others =
        (cAuditBound::kMaxTallies + 50 - cAuditBound::kKeysPerCause) * kRepeats;
    EXPECT_NE(records.back().find(std::to_string(others - cAuditBound::kPassed) + " more"),
              std::string::npos)
        << records.back();
    // The first peer past the bound passed the others' first few; it and the next two
    // are named, and the rest counted up to a bound.
    EXPECT_NE(records.back().find(" by certificate 8, certificate 9, certificate 10 and at least " +
                                  std::to_string(cAuditBound::kCountedPeers - 3) +
                                  " more, the last: refused"),
              std::string::npos)
        << records.back();
}

TEST_F(AuditBound, TheRecordOfPeersCountedTogetherNamesThem) {
    for (std::size_t i = 0; i < cAuditBound::kKeysPerCause; ++i) {
        Fail("SESSION/s.cpp-012", "user" + std::to_string(i), "malformed");
    }
    // The others' first few pass as they come; of the ones counted, three are named.
    for (int i = 0; i < 12; ++i) {
        Fail("SESSION/s.cpp-012", "late" + std::to_string(i), "malformed " + std::to_string(i));
    }
    records.clear();
    bound.Flush();
    EXPECT_EQ(records, std::vector<std::string>{
                           "SESSION/s.cpp-012 error: 7 more between 2026-01-01T00:00:00Z and "
                           "2026-01-01T00:00:00Z by late5, late6, late7 and 4 more, the last: "
                           "malformed 11"});
}

// Whom the bound keeps apart when a cause, or the bound itself, has no room left: an
// attacker past the bound has used up the others' first few, then the record below
// comes. A peer is counted with the others; the process's own record and an
// administrator's are written as themselves.
struct FoldCase {
    const char* name;
    std::size_t peersBefore; // kKeysPerCause to a cause, over as many causes as it takes
    const char* cause;       // of the attacker and the record
    cAuditBound::Peer peer;
    bool writtenAsItself;
};

void PrintTo(const FoldCase& c, std::ostream* out) {
    *out << c.name;
}

class AuditBoundFold : public AuditBound, public testing::WithParamInterface<FoldCase> {};

TEST_P(AuditBoundFold, KeepsTheProcessAndAdministratorsApart) {
    const FoldCase& c = GetParam();
    for (std::size_t i = 0; i < c.peersBefore; ++i) {
        Fail("cause" + std::to_string(i / cAuditBound::kKeysPerCause), "peer" + std::to_string(i),
             "filled");
    }
    for (std::size_t i = 0; i < cAuditBound::kPassed + 3; ++i) {
        Fail(c.cause, "attacker", "attack");
    }
    records.clear();
    Fail(c.cause, c.peer, "its own");
    if (c.writtenAsItself) {
        EXPECT_EQ(records, std::vector<std::string>{std::string(c.cause) + " error: its own"});
    } else {
        EXPECT_TRUE(records.empty());
        bound.Flush();
        ASSERT_FALSE(records.empty());
        EXPECT_NE(records.back().find(" by attacker, " + c.peer.name + ", the last: its own"),
                  std::string::npos)
            << records.back();
    }
}

const cAuditBound::Peer kAdmin{"user root", "root from 10.0.0.1", true};
const cAuditBound::Peer kOwn{};

INSTANTIATE_TEST_SUITE_P(
    Peers, AuditBoundFold,
    testing::Values(
        FoldCase{"APeerPastTheCausesPeers", cAuditBound::kKeysPerCause, "cause0", PeerOf("ninth"),
                 false},
        FoldCase{"AnAdministratorPastTheCausesPeers", cAuditBound::kKeysPerCause, "cause0", kAdmin,
                 true},
        FoldCase{"TheProcessPastTheCausesPeers", cAuditBound::kKeysPerCause, "cause0", kOwn, true},
        FoldCase{"APeerPastAllTallies", cAuditBound::kMaxTallies, "new", PeerOf("late"), false},
        FoldCase{"AnAdministratorPastAllTallies", cAuditBound::kMaxTallies, "new", kAdmin, true},
        FoldCase{"TheProcessPastAllTallies", cAuditBound::kMaxTallies, "new", kOwn, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first and the last time of a summary come from one clock: a step of the wall clock
// between them leaves them in order, both read as the wall clock reads now.
TEST_F(AuditBound, AStepBackOfTheWallClockLeavesTheTimesInOrder) {
    for (std::size_t i = 0; i < cAuditBound::kPassed; ++i) {
        Fail("KMB/a.cpp-717", "viewer", "guess");
    }
    clock.Pass(5000);
    Fail("KMB/a.cpp-717", "viewer", "first counted");
    fwk::cClock::Set(fwk::cClock::NowMs() - 3600000); // back an hour, to 23:00:05 the day before
    clock.Pass(1000);
    Fail("KMB/a.cpp-717", "viewer", "last counted");
    records.clear();
    clock.Pass(kIntervalMs);
    EXPECT_EQ(records, std::vector<std::string>{
                           "KMB/a.cpp-717 error: 2 more between 2025-12-31T23:00:05Z and "
                           "2025-12-31T23:00:06Z, the last: last counted"});
}

} // namespace
