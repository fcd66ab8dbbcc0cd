// The crypto service's random bytes for TLS handshakes, asked for many at once.
#include "cRandomPool.h"
#include "mocks/MockCryptClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using testing::_;
using testing::Invoke;
using testing::Return;

// The crypto service's bytes: each 32 of them hold a number of their own.
class Draws {
public:
    // Block b of draw d holds the byte d * (count / 32) + b. With a count of 512, the first draw
    // numbers its blocks 0 to 15 and the second starts at 1 * 16 + 0 = 16, so equal blocks mean
    // bytes handed out twice. The numbers stay distinct only up to 256 blocks, as each must fit
    // one byte.
    bool Draw(fwk::cData& out, unsigned short count) {
        std::string bytes(count, '\0');
        for (unsigned short i = 0; i < count; ++i) {
            bytes[i] = static_cast<char>(m_draws * (count / 32) + i / 32);
        }
        ++m_draws;
        out = fwk::cData(bytes);
        return true;
    }
    int m_draws = 0;
};

TEST(RandomPool, SixteenHandshakesShareOneRequestAndNoByteTwice) {
    testing::NiceMock<cryptClient::MockCryptClient> crypt;
    Draws draws;
    // A call with another count matches no expectation and fails the test, even on a NiceMock.
    EXPECT_CALL(crypt, GetRandomNumberSync(_, cRandomPool::kFetchBytes))
        .Times(2)
        .WillRepeatedly(Invoke(&draws, &Draws::Draw));
    cRandomPool pool;
    std::set<std::string> seen;
    // The seventeenth take is one more than a request serves, so it forces the second.
    for (int i = 0; i < 17; ++i) {
        fwk::cData random;
        ASSERT_TRUE(pool.Take(&crypt, 32, random)) << i;
        ASSERT_EQ(random.Size(), 32u);
        EXPECT_TRUE(seen.insert(random.ToByteString()).second) << "handed out twice: " << i;
    }
    EXPECT_EQ(draws.m_draws, 2);
}

TEST(RandomPool, AFailedOrShortAnswerGivesNothingAndIsAskedAgain) {
    testing::NiceMock<cryptClient::MockCryptClient> crypt;
    cRandomPool pool;
    fwk::cData random;
    EXPECT_FALSE(pool.Take(nullptr, 32, random));

    // The answers come in this order, one per Take: a Take that retried by itself would use up the
    // next one and succeed too early.
    EXPECT_CALL(crypt, GetRandomNumberSync(_, cRandomPool::kFetchBytes))
        .WillOnce(Return(false))
        .WillOnce([](fwk::cData& out, unsigned short) {
            out = fwk::cData(std::string(31, 'x'));
            return true;
        })
        .WillOnce([](fwk::cData& out, unsigned short count) {
            out = fwk::cData(std::string(count, 'y'));
            return true;
        });
    EXPECT_FALSE(pool.Take(&crypt, 32, random));
    EXPECT_FALSE(pool.Take(&crypt, 32, random));
    ASSERT_TRUE(pool.Take(&crypt, 32, random));
    // No 'x' here shows that nothing of the short answer was kept.
    EXPECT_EQ(random.ToByteString(), std::string(32, 'y'));

    // More than one request holds is asked for on its own, and checked as well.
    EXPECT_CALL(crypt, GetRandomNumberSync(_, cRandomPool::kFetchBytes + 1))
        .WillOnce([](fwk::cData& out, unsigned short count) {
            // This is exactly kFetchBytes long, so only a check against the size asked for refuses
            // it.
            out = fwk::cData(std::string(count - 1, 'z'));
            return true;
        });
    EXPECT_FALSE(pool.Take(&crypt, cRandomPool::kFetchBytes + 1, random));
}

} // namespace
