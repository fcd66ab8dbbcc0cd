// Time, relative time texts and the clock that tests take over.
#include "fwk/cClock.h"
#include "fwk/cTime.h"

#include <gtest/gtest.h>

namespace {

// One text and what reading it must give; a refused text expects `ms` 0, so a failed read has to
// return a zero span as well as the false flag.
struct RelativeCase {
    const char* text;
    bool ok;
    long long ms;
};

class RelativeTime : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeTime, Parses) {
    // The flag starts as the opposite of the expected result, so a parser that returns without
    // setting it fails the case.
    bool ok = !GetParam().ok;
    const fwk::cTime span = fwk::cTime::CreateFromRelativeString(GetParam().text, ok);
    EXPECT_EQ(ok, GetParam().ok);
    EXPECT_EQ(span.ToMilliSeconds(), GetParam().ms);
}

// Parts with units add up: "1h30m" is 3600000 + 1800000 = 5400000. A number without a unit, a unit
// without a number, a space, a sign and an unknown unit are refused. The 20-digit count does not
// fit in 64 bits, while "36600d1s" would be 3162240001000 ms and does fit, so that refusal is a
// limit on the span and not an overflow.
INSTANTIATE_TEST_SUITE_P(Texts, RelativeTime,
                         testing::Values(RelativeCase{"0s", true, 0}, RelativeCase{"30s", true, 30000},
                                         RelativeCase{"5m", true, 300000}, RelativeCase{"2h", true, 7200000},
                                         RelativeCase{"1d", true, 86400000}, RelativeCase{"250ms", true, 250},
                                         RelativeCase{"1h30m", true, 5400000}, RelativeCase{"", false, 0},
                                         RelativeCase{"inf", false, 0}, RelativeCase{"10", false, 0},
                                         RelativeCase{"s", false, 0}, RelativeCase{"5 m", false, 0},
                                         RelativeCase{"-5s", false, 0}, RelativeCase{"5x", false, 0},
                                         RelativeCase{"99999999999999999999s", false, 0},
                                         RelativeCase{"36600d1s", false, 0}));

class Clock : public testing::Test {
protected:
    // The clock is static state shared by the whole test program; releasing it here, which also
    // happens after a failed check, keeps a taken-over time out of the tests that follow.
    void TearDown() override { fwk::cClock::Release(); }
};

TEST_F(Clock, TakenOverTimeStandsStillUntilAdvanced) {
    fwk::cClock::Set(1000000);
    // The start value of the monotonic clock is not assumed; the later checks compare only the
    // distance from this reading.
    const long long monotonic = fwk::cClock::MonotonicMs();
    EXPECT_EQ(fwk::cTime::Now(true).ToMilliSeconds(), 1000000);
    fwk::cClock::Advance(250);
    EXPECT_EQ(fwk::cTime::Now(true).ToMilliSeconds(), 1000250);
    EXPECT_EQ(fwk::cClock::MonotonicMs(), monotonic + 250);

    // Setting the wall time does not move the monotonic clock.
    fwk::cClock::Set(5);
    EXPECT_EQ(fwk::cClock::MonotonicMs(), monotonic + 250);
}

TEST_F(Clock, ReleasedClockFollowsTheSystem) {
    // Zero is far below the bound checked at the end, so a Release that left the clock taken over
    // would be noticed.
    fwk::cClock::Set(0);
    fwk::cClock::Release();
    EXPECT_GT(fwk::cTime::Now().ToMilliSeconds(), 1700000000000LL);
}

TEST(Time, Iso8601InUtcWithMilliseconds) {
    EXPECT_EQ(fwk::cTime::FromMilliSeconds(0).ToISO8601String(), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(fwk::cTime::FromMilliSeconds(1798014225123LL).ToISO8601String(), "2026-12-23T08:23:45.123Z");
    // A negative time rounds down to the earlier second: -1 ms is second -1 plus 999 ms, not
    // second 0 with a negative fraction.
    EXPECT_EQ(fwk::cTime::FromMilliSeconds(-1).ToISO8601String(), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(fwk::cTime::FromMilliSeconds(253402300799999LL).ToISO8601String(), "9999-12-31T23:59:59.999Z");
    // One millisecond past the last four-digit year the year simply grows to five digits; it is
    // neither cut nor refused.
    EXPECT_EQ(fwk::cTime::FromMilliSeconds(253402300800000LL).ToISO8601String(), "10000-01-01T00:00:00.000Z");
    EXPECT_EQ(fwk::cTime().ToString("SI"), "1970-01-01T00:00:00.000Z");
}

struct IsoCase {
    const char* text;
    bool ok;
    long long ms;
};

// GoogleTest finds this overload through the argument's namespace and prints the text of a failing
// case instead of the raw bytes of the struct.
void PrintTo(const IsoCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class IsoRead : public testing::TestWithParam<IsoCase> {};

TEST_P(IsoRead, ReadsTheWritersFormOnly) {
    // Starts inverted, so the reader has to set the flag in both the good and the bad cases.
    bool ok = !GetParam().ok;
    const fwk::cTime time = fwk::cTime::CreateFromISO8601String(GetParam().text, ok);
    EXPECT_EQ(ok, GetParam().ok);
    EXPECT_EQ(time.ToMilliSeconds(), GetParam().ms);
}

// The fraction may be missing altogether, which reads as 0 ms, but two digits are refused. 29
// February passes for 2028 and fails for 2026, which is no leap year. Hour 24, a missing "Z", a
// space in place of "T" and a signed year are refused too.
INSTANTIATE_TEST_SUITE_P(Texts, IsoRead,
                         testing::Values(IsoCase{"2026-12-23T08:23:45.123Z", true, 1798014225123LL},
                                         IsoCase{"1970-01-01T00:00:00.000Z", true, 0},
                                         IsoCase{"2026-12-23T08:23:45Z", true, 1798014225000LL},
                                         IsoCase{"2028-02-29T00:00:00.000Z", true, 1835395200000LL},
                                         IsoCase{"2026-02-29T00:00:00.000Z", false, 0},
                                         IsoCase{"2026-12-23T24:00:00.000Z", false, 0},
                                         IsoCase{"2026-12-23T08:23:45.123", false, 0},
                                         IsoCase{"2026-12-23 08:23:45.123Z", false, 0},
                                         IsoCase{"+026-12-23T08:23:45.123Z", false, 0},
                                         IsoCase{"2026-12-23T08:23:45.12Z", false, 0},
                                         IsoCase{"90s", false, 0}, IsoCase{"", false, 0}));

TEST(Time, WrittenTextReadsBack) {
    // The epoch, a time with odd milliseconds and the last millisecond of 2099.
    for (long long ms : {0LL, 1798014225123LL, 4102444799999LL}) {
        bool ok = false;
        const fwk::cTime time = fwk::cTime::FromMilliSeconds(ms);
        EXPECT_EQ(fwk::cTime::CreateFromISO8601String(time.ToISO8601String(), ok), time);
        EXPECT_TRUE(ok);
    }
}

} // namespace
