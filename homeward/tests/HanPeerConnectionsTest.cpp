// One HAN peer can take neither the box's connections nor its audit trail: the whole
// box from the box configuration, beside an administrator whose requests must all
// succeed, each within a bound; attackers speak from other loopback addresses, as
// other peers on the HAN would.
#include "fwktest/Loopback.h"
#include "peertest/AuditFile.h"
#include "peertest/HanBox.h"

#include "OneHanPeer.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using peertest::HanBox;
using peertest::HanPeer;

// Connections that never authenticate cannot take the slots: one address holds only
// so many, the handshake has a short deadline, and a pending one gives its slot up.
TEST_F(OneHanPeer, UnauthenticatedConnectionsKeepNoPeerOut) {
    const std::string port = s_box->Listen();
    const auto memory = Memory();
    {
        Attack attack(4, [&] {
            std::vector<int> held;
            for (int i = 0; i < 40; ++i) {
                const int fd = peertest::ConnectFrom(port, kAttacker);
                if (fd >= 0) {
                    held.push_back(fd);
                }
            }
            ::usleep(200000);
            for (int fd : held) {
                ::close(fd);
            }
        });
        AdminServed(10);
    }
    BackToRest(memory);
}

// Refused connections are counted per source and written as one record per interval:
// however often a peer connects, the audit trail keeps its real records.
TEST_F(OneHanPeer, RefusedConnectionsMakeOneAuditRecordPerSourceAndInterval) {
    const auto refused = [&] { return Records("refused from 127.0.0.2"); };
    const std::string port = s_box->Listen();
    const auto memory = Memory();
    const long long start = NowMs();
    std::atomic<int> connects{0};
    {
        Attack attack(1, [&] {
            const int fd = peertest::ConnectFrom(port, kAttacker);
            if (fd >= 0) {
                ::send(fd, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL);
                ::close(fd);
                ++connects;
            }
        });
        AdminServed(6);
        // On a quiet machine the administrator may be through before the attack has
        // done much: it goes on to some connections at least.
        fwktest::WaitUntil([&] { return connects >= 10; }, 10000);
    }
    const long long attackMs = NowMs() - start;
    ASSERT_GE(connects, 10);
    // The last interval's record comes at its end.
    EXPECT_TRUE(fwktest::WaitUntil([&] { return refused() > 0; }, 5000));
    ::usleep(1500000);
    // One record for each interval (1 s here) the attack touched.
    EXPECT_LE(refused(), attackMs / 1000 + 2)
        << connects << " connections in " << attackMs << " ms";
    BackToRest(memory);
}

// A connection refused once its certificate was seen is counted once, with the cause the
// check gave: a certificate of another CA (counted by its address), or a user who opened
// too many sessions (counted as the user, its address in the cause).
struct Refusal {
    const char* name;
    const char* source;
    const char* client;
    int sessionsBefore; // opened and closed first, by a user of its own that no other test has
    const char* countedAs;
    const char* cause;
};

void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

const Refusal kRefusals[] = {
    {"CertificateOfAnotherCa", "127.0.0.3", "stranger", 0, "127.0.0.3",
     "unable to get local issuer"},
    {"TooManyNewSessions", "127.0.0.4", "guest", 60, "user guest",
     "too many new sessions of guest (from 127.0.0.4)"},
};

class Refusals : public OneHanPeer, public testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, AreCountedOnceWithTheirCause) {
    const Refusal& c = GetParam();
    ASSERT_TRUE(c.sessionsBefore == 0 ||
                (s_box->MakeClient(c.client) && s_box->AddUser(c.client, "CLS")));
    for (int i = 0; i < c.sessionsBefore; ++i) {
        ASSERT_TRUE(HanPeer(*s_box, c.client, c.source).Connected()) << i;
    }
    EXPECT_FALSE(HanPeer(*s_box, c.client, c.source).Connected());
    const std::string refused = std::string("refused from ") + c.countedAs;
    ASSERT_TRUE(fwktest::WaitUntil([&] { return Records(refused) > 0; }, 5000));
    ::usleep(1500000); // the interval (1 s here) is over: no second count follows
    EXPECT_EQ(Records(refused), 1);
    EXPECT_EQ(Records(std::string("1 connection ") + refused), 1);
    EXPECT_EQ(Records(c.cause), 1);
}

INSTANTIATE_TEST_SUITE_P(OneHanPeer, Refusals, testing::ValuesIn(kRefusals));

// Peers that try to take every slot of the server, each attack beside the
// administrator: sessions of a user without rights hold only a few slots, and a
// connection still in its handshake gives its slot up only to one of a source that
// holds more such ones.
struct SlotAttack {
    const char* name;
    int addresses; // each attacking thread connects from one, 127.0.0.<first + thread>
    int first;
    // Whose TLS sessions, held idle while the attack lasts; empty: plain TCP
    // connections that never start TLS, each opened again as soon as the box closes it.
    const char* client;
    int connections; // per address
};

void PrintTo(const SlotAttack& c, std::ostream* out) {
    *out << c.name;
}

const SlotAttack kSlotAttacks[] = {
    {"IdleSessionsOfAUserWithoutRightsFromFiveAddresses", 5, 11, "viewer", 16},
    {"PlainConnectionsReconnectingFromEightAddresses", 8, 21, "", 16},
};

class SlotAttacks : public OneHanPeer, public testing::WithParamInterface<SlotAttack> {};

TEST_P(SlotAttacks, KeepNoAdministratorOut) {
    const SlotAttack& c = GetParam();
    const std::string port = s_box->Listen();
    const auto memory = Memory();
    std::atomic<bool> over{false};
    std::atomic<int> holding{0};
    {
        Attack attack(c.addresses, [&](int thread) {
            const std::string source = "127.0.0." + std::to_string(c.first + thread);
            std::vector<std::unique_ptr<HanPeer>> sessions;
            std::vector<pollfd> plain;
            for (int i = 0; i < c.connections && !over; ++i) {
                if (*c.client != '\0') {
                    sessions.push_back(std::make_unique<HanPeer>(*s_box, c.client, source));
                } else {
                    plain.push_back(pollfd{peertest::ConnectFrom(port, source), POLLIN, 0});
                }
            }
            ++holding;
            while (!over) {
                // Plain connections see only their end: each is opened again at once.
                const bool ended = ::poll(plain.data(), plain.size(), 10) > 0;
                for (pollfd& connection : plain) {
                    if (connection.fd < 0 || (ended && connection.revents != 0)) {
                        if (connection.fd >= 0) {
                            ::close(connection.fd);
                        }
                        connection.fd = peertest::ConnectFrom(port, source);
                    }
                }
            }
            for (const pollfd& connection : plain) {
                if (connection.fd >= 0) {
                    ::close(connection.fd);
                }
            }
        });
        // Before the administrator comes, each address holds what it could open: on a
        // loaded machine the listen queue's back-off may keep a few out a while.
        fwktest::WaitUntil([&] { return holding >= c.addresses; }, 10000);
        AdminServed(10);
        over = true;
    }
    BackToRest(memory);
}

INSTANTIATE_TEST_SUITE_P(OneHanPeer, SlotAttacks, testing::ValuesIn(kSlotAttacks));

// Connections without a request are counted per user and written as one record per
// interval: a user who connects more often than the "system" log holds records leaves
// an administrator's records in place. The interval is a few seconds here, so that the
// attack below spans few of them however slow its handshakes are on a busy machine.
class OneHanPeerCounts : public OneHanPeer {
protected:
    static constexpr int kIntervalMs = 5000;
    static void SetUpTestSuite() {
        StartBox(kRights, " -homeward.refused-audit-ms " + std::to_string(kIntervalMs));
    }
};

TEST_F(OneHanPeerCounts, AUsersConnectionsCannotWashOutTheAuditTrail) {
    const auto logBound = [&](int count) {
        std::string body;
        return Curl("admin", "/pux/kmb/log/system",
                    HanBox::Post("<log-profile id=\"system\"><count>" + std::to_string(count) +
                                 "</count></log-profile>"),
                    body) == 201;
    };
    constexpr int kBound = 50;
    ASSERT_TRUE(logBound(kBound));
    // The administrator's request is its own record.
    ASSERT_TRUE(
        fwktest::WaitUntil([] { return peertest::OldestAuditRecord(s_db, "admin") > 0; }, 5000));
    const long long oldest = peertest::OldestAuditRecord(s_db, "admin");

    const long long start = NowMs();
    for (int i = 0; i < 3 * kBound; ++i) {
        HanPeer peer(*s_box, "viewer", kAttacker);
    }
    const long long attackMs = NowMs() - start;
    // Counted, then written at the end of the interval; the last interval's records
    // are written once it is over.
    EXPECT_TRUE(
        fwktest::WaitUntil([] { return Records("without a request") > 0; }, 2 * kIntervalMs));
    ::usleep((kIntervalMs + kIntervalMs / 2) * 1000);
    EXPECT_EQ(peertest::OldestAuditRecord(s_db, "admin"), oldest);
    EXPECT_LE(Records("viewer"), 2 * (attackMs / kIntervalMs + 2)) << attackMs << " ms";
    EXPECT_TRUE(logBound(20000));
}

// LED 3 shows a HAN session while any is open: a stranger's failed handshake and
// another session's end leave it on; it goes off with the last one.
TEST_F(OneHanPeer, Led3StaysOnWhileASessionIsOpen) {
    {
        HanPeer admin(*s_box, "admin");
        ASSERT_TRUE(admin.Connected());
        EXPECT_TRUE(fwktest::WaitUntil([] { return Led3() == "1"; }, 5000));

        const long long refused = Records("refused from 127.0.0.2");
        EXPECT_FALSE(HanPeer(*s_box, "stranger", kAttacker).Connected());
        EXPECT_TRUE(
            fwktest::WaitUntil([&] { return Records("refused from 127.0.0.2") > refused; }, 5000));
        const long long closed = Records("Tls.Close");
        {
            HanPeer other(*s_box, "admin", kAttacker);
            std::string body;
            EXPECT_EQ(other.Exchange(HanPeer::Request("GET", kStatus), body), 200);
        }
        EXPECT_TRUE(fwktest::WaitUntil([&] { return Records("Tls.Close") > closed; }, 5000));
        EXPECT_EQ(Led3(), "1");
        std::string body;
        EXPECT_EQ(admin.Exchange(HanPeer::Request("GET", kStatus), body), 200);
        EXPECT_EQ(Led3(), "1");
    }
    EXPECT_TRUE(fwktest::WaitUntil([] { return Led3() == "0"; }, 5000));
}

} // namespace
