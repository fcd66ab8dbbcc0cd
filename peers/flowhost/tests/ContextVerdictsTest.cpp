// The processor host's memory of checked security contexts.
#include "cContextVerdicts.h"

#include <gtest/gtest.h>

namespace {

using flowhost::cContextVerdicts;

// An entry is found only by the same user and credential together, and it ends at the context's
// own expiry or at kMaxKeepMs after it was kept, whichever comes first.
TEST(ContextVerdicts, KeepsARoleUntilTheContextExpiresAtMostAMinute) {
    cContextVerdicts verdicts;
    verdicts.Keep("anna", "signed:1", "ADMIN", 5000, 1000);
    ASSERT_NE(verdicts.Find("anna", "signed:1", 4999), nullptr);
    EXPECT_EQ(verdicts.Find("anna", "signed:1", 4999)->role, "ADMIN");
    EXPECT_FALSE(verdicts.Find("anna", "signed:1", 4999)->refused);
    EXPECT_EQ(verdicts.Find("bert", "signed:1", 1000), nullptr);
    EXPECT_EQ(verdicts.Find("anna", "signed:2", 1000), nullptr);
    // The expiry instant already counts as expired, and this lookup also removes the entry, which
    // is why the size is 0 next.
    EXPECT_EQ(verdicts.Find("anna", "signed:1", 5000), nullptr);
    EXPECT_EQ(verdicts.Size(), 0u);

    // The expiry lies ten times beyond the cap, so the cap decides and the entry ends at 0 +
    // kMaxKeepMs.
    verdicts.Keep("anna", "signed:3", "ADMIN", 10 * cContextVerdicts::kMaxKeepMs, 0);
    EXPECT_NE(verdicts.Find("anna", "signed:3", cContextVerdicts::kMaxKeepMs - 1), nullptr);
    EXPECT_EQ(verdicts.Find("anna", "signed:3", cContextVerdicts::kMaxKeepMs), nullptr);
    // An expired context is not kept at all.
    verdicts.Keep("anna", "signed:4", "ADMIN", 100, 100);
    EXPECT_EQ(verdicts.Size(), 0u);
}

TEST(ContextVerdicts, KeepsARefusalLikeARole) {
    cContextVerdicts verdicts;
    verdicts.KeepRefusal("anna", "signed:1", 10 * cContextVerdicts::kMaxKeepMs, 0);
    const cContextVerdicts::Verdict* verdict = verdicts.Find("anna", "signed:1", 1000);
    ASSERT_NE(verdict, nullptr);
    EXPECT_TRUE(verdict->refused);
    // A refusal holds for the one credential, so the user's next context is not refused with it.
    EXPECT_EQ(verdicts.Find("anna", "signed:2", 1000), nullptr);
    EXPECT_EQ(verdicts.Find("anna", "signed:1", cContextVerdicts::kMaxKeepMs), nullptr);
}

TEST(ContextVerdicts, StaysBoundedTheContextThatExpiresFirstMakingRoom) {
    cContextVerdicts verdicts;
    const long long now = 1000;
    for (std::size_t i = 0; i < cContextVerdicts::kMaxVerdicts; ++i) {
        // Entry i expires at 2000 + i, which makes user0 the first to go once the table is full.
        verdicts.Keep("user" + std::to_string(i), "signed", "CLS", now + 1000 + static_cast<long long>(i), now);
    }
    verdicts.Keep("late", "signed", "CLS", now + 50000, now);
    EXPECT_EQ(verdicts.Size(), cContextVerdicts::kMaxVerdicts);
    EXPECT_EQ(verdicts.Find("user0", "signed", now), nullptr);
    EXPECT_NE(verdicts.Find("user1", "signed", now), nullptr);
    EXPECT_NE(verdicts.Find("late", "signed", now), nullptr);
    // Expired ones go first when room is needed.
    verdicts.Keep("later", "signed", "CLS", now + 50000, now + 1100);
    EXPECT_NE(verdicts.Find("late", "signed", now + 1100), nullptr);
    // At 2100 the entries from user1 up to user100 have expired; dropping just one for the new
    // entry would leave the size at the limit.
    EXPECT_LT(verdicts.Size(), cContextVerdicts::kMaxVerdicts);
}

} // namespace
