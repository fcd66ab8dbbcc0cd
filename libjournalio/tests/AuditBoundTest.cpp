// The bound of the audit records a peer can cause at will: per cause and key, the first
// few of an interval written, the rest told in one record when it ends; peers past the
// bound counted together. Records go to the test; time is the test's.
#include "journalio/cAuditBound.h"

#include "fwk/cService.h"
#include "fwktest/HeldClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using logClient::cAuditBound;

constexpr unsigned kIntervalMs = 60000;

class AuditBound : public testing::Test {
protected:
    void Fail(const std::string& cause, const std::string& key, const std::string& text) {
        bound.Add(cause, key, {"manufactor", "error", "System.Trace", cause, "", text});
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
        Fail("KMB/a.cpp-717", "viewer from 10.0.0.7", "guess " + std::to_string(i));
        clock.Pass(1000);
        if (i <= static_cast<int>(cAuditBound::kPassed)) {
            expected.push_back("KMB/a.cpp-717 error: guess " + std::to_string(i));
        }
    }
    // Another peer, and another cause of the same peer, pass their own few.
    Fail("KMB/a.cpp-717", "emt from 10.0.0.8", "guess of emt");
    Fail("KMB/a.cpp-718", "viewer from 10.0.0.7", "locked");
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
    Fail("KMB/a.cpp-717", "viewer from 10.0.0.7", "guess 11");
    EXPECT_EQ(records, std::vector<std::string>{"KMB/a.cpp-717 error: guess 11"});
}

// However many peers come, an interval writes a bounded number of records.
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
}

} // namespace
