// How many refused requests the processor host traces.
#include "cRefusalTraces.h"

#include <gtest/gtest.h>

namespace {

using flowhost::cRefusalTraces;

TEST(RefusalTraces, AFewAMinuteTheRestCountedIntoTheNextOneTraced) {
    cRefusalTraces traces;
    unsigned long untraced = 99;
    const long long start = 5000;
    // All these times lie within one window, which starts with the first call at 5000, and none of
    // them has a refusal to report yet.
    for (int i = 0; i < cRefusalTraces::kPerMinute; ++i) {
        ASSERT_TRUE(traces.Admit(start + i, untraced)) << i;
        EXPECT_EQ(untraced, 0u);
    }
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(traces.Admit(start + 100 + i, untraced));
    }
    // The window's last millisecond still belongs to it. This refusal joins the 1000 above, so the
    // first trace of the next window reports 1001.
    EXPECT_FALSE(traces.Admit(start + cRefusalTraces::kMinuteMs - 1, untraced));
    ASSERT_TRUE(traces.Admit(start + cRefusalTraces::kMinuteMs, untraced));
    EXPECT_EQ(untraced, 1001u);
    ASSERT_TRUE(traces.Admit(start + cRefusalTraces::kMinuteMs + 1, untraced));
    EXPECT_EQ(untraced, 0u);
    // A clock set back does not silence the traces for long.
    for (int i = 0; i < cRefusalTraces::kPerMinute; ++i) {
        traces.Admit(start + cRefusalTraces::kMinuteMs + 2, untraced);
    }
    EXPECT_TRUE(traces.Admit(0, untraced));
    EXPECT_EQ(untraced, 2u);
}

} // namespace
