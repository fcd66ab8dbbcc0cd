// What one HAN peer can make the box write: on the whole box from the box configuration,
// at the shipped audit interval of a minute, with every log's bound lowered so that a
// few hundred records would wash a log out. Each peer does something the box refuses (or
// bounds) several hundred times as fast as it can, beside an administrator whose
// requests must all succeed, each within a bound; the oldest record of every log stays,
// and what the administrator does wrong meanwhile is written as its own.
#include "OneHanPeer.h"

#include "fwktest/Loopback.h"
#include "peertest/AuditFile.h"
#include "peertest/HanBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace {

using peertest::HanBox;
using peertest::HanPeer;

// Each log holds this many records while a peer floods the box: fewer than any flood
// below would write unbounded.
constexpr int kLogBound = 100;
constexpr int kTries = 300;

const char* const kLogs[] = {"system", "consumer", "calibration", "manufactor"};

// Tries of a flood against the box, from the attacker's address, each counted in
// `count`; each thread makes them on connections of its own.
struct Flood {
    const char* name;
    std::function<void(const HanBox& box, std::atomic<int>& count)> tries;
    // Whether an administrator's own failure of the same kind (a malformed request) is
    // written as its own once the flood is over.
    bool adminFailsAlike = false;
};

// A request that is not HTTP: the HAN session answers 501 and ends the connection.
const char* const kMalformed = "NONSENSE\r\n\r\n";

void PrintTo(const Flood& c, std::ostream* out) {
    *out << c.name;
}

std::string Table(const std::string& id) {
    return "<switchtable id=\"" + id +
           "\" validFrom=\"01.01.2024\"><switch-handler type=\"relay_s1\" priority=\"1\">"
           "<Action type=\"on\" duration=\"inf\" activationDelay=\"0s\"><Minutes>0</Minutes>"
           "<Hours>3</Hours><Days>*</Days><Months>*</Months><Weekday>*</Weekday></Action>"
           "</switch-handler></switchtable>";
}

class AuditFloods : public OneHanPeer, public testing::WithParamInterface<Flood> {
protected:
    // The box's own audit interval. A user of the role EMT may post switch tables; a
    // service user may read the system; "nobody" holds a certificate of the box's CA
    // that is no user's (one the operator replaced, in a thief's hands); "consumer" has
    // the role CONSUMER and no right at all.
    static void SetUpTestSuite() {
        const std::string rights = std::string(HanBox::kAdminRights) +
                                   "SERVICE GET /pux/kmb/system\n"
                                   "EMT POST /pux/kmb/cls/relays/swt\n";
        StartBox(rights, "");
        s_ok = s_ok && s_box->MakeClient("nobody") && s_box->MakeClient("guesser") &&
               s_box->AddUser("guesser", "EMT") && s_box->MakeClient("consumer") &&
               s_box->AddUser("consumer", "CONSUMER");
    }
};

TEST_P(AuditFloods, LeaveTheOldestRecordOfEveryLog) {
    for (const char* log : kLogs) {
        std::string body;
        ASSERT_EQ(Curl("admin", std::string("/pux/kmb/log/") + log,
                       HanBox::Post("<log-profile id=\"" + std::string(log) + "\"><count>" +
                                    std::to_string(kLogBound) + "</count></log-profile>"),
                       body),
                  201)
            << log << ": " << body;
    }
    // A record of the manufacturer's log as well: the administrator mistypes a switch
    // table's login, under a name that reads like the peer a record names. The name
    // stands quoted; the peer named after it is the administrator.
    std::string body;
    ASSERT_EQ(Curl("admin",
                   "/pux/kmb/cls/relays/swt/night?user=x%20(han-admin%20from%20127.0.0.2)"
                   "&password=typo",
                   HanBox::Post(Table("night")), body),
              501)
        << body;
    ASSERT_TRUE(fwktest::WaitUntil(
        [] {
            return Records("user: \"x (han-admin from 127.0.0.2)\" (admin from 127.0.0.1)") != 0;
        },
        5000));
    EXPECT_EQ(Records("user: x (han-admin"), 0);
    // The logs as they are once the lowered bounds hold; a log that holds records holds
    // far fewer than its bound, so only a flood could push its oldest one out.
    ::usleep(500000);
    const auto before = peertest::AuditLogs(s_db);
    ASSERT_EQ(before.count("system"), 1u);
    for (const auto& [log, extent] : before) {
        ASSERT_LT(extent.records, kLogBound / 2) << log;
    }
    const long long newest = peertest::NewestAuditRecord(s_db);

    std::atomic<int> count{0};
    {
        Attack attack(2, [&] {
            if (count < kTries) {
                GetParam().tries(*s_box, count);
            }
        });
        AdminServed(6);
        ASSERT_TRUE(fwktest::WaitUntil([&] { return count >= kTries; }, 120000))
            << count << " tries";
    }
    // What the flood wrote is in the file by now.
    ::usleep(1000000);
    const auto after = peertest::AuditLogs(s_db);
    for (const auto& [log, extent] : before) {
        const auto now = after.find(log);
        ASSERT_NE(now, after.end()) << log;
        EXPECT_EQ(now->second.oldest, extent.oldest) << log << " lost its oldest record";
    }
    // The administrator's records and a few of the flood's; not one per try.
    EXPECT_LT(peertest::NewestAuditRecord(s_db) - newest, kLogBound / 2);

    if (GetParam().adminFailsAlike) {
        const std::string own = "OnHttpError: malformed start line (admin from 127.0.0.1)";
        const long long written = Records(own);
        peertest::HanPeer admin(*s_box, "admin");
        ASSERT_TRUE(admin.Connected());
        EXPECT_EQ(admin.Exchange(kMalformed, body), 501) << body;
        EXPECT_TRUE(fwktest::WaitUntil([&] { return Records(own) > written; }, 5000))
            << "the administrator's failure is written as its own";
    }
}

INSTANTIATE_TEST_SUITE_P(
    OneHanPeer, AuditFloods,
    testing::Values(
        // Every handshake refused at the certificate's user.
        Flood{"HandshakesWithACertificateOfNoUser",
              [](const HanBox& box, std::atomic<int>& count) {
                  ++count;
                  EXPECT_FALSE(HanPeer(box, "nobody", kAttacker).Connected());
              }},
        // Wrong passwords under ever other user names, on one connection: the guesser is
        // refused for a while after the fifth, and refused at once from then on.
        Flood{"FailedSwitchTableLoginsUnderChangingNames",
              [](const HanBox& box, std::atomic<int>& count) {
                  HanPeer guesser(box, "guesser", kAttacker);
                  ASSERT_TRUE(guesser.Connected());
                  for (int i = 0; i < 50 && count < kTries; ++i) {
                      const int n = count++;
                      std::string body;
                      EXPECT_EQ(guesser.Exchange(
                                    HanPeer::Request("POST",
                                                     "/pux/kmb/cls/relays/swt/night?user=name" +
                                                         std::to_string(n) + "&password=guess" +
                                                         std::to_string(n),
                                                     HanPeer::Envelope(Table("night"))),
                                    body),
                                501)
                          << body;
                  }
              }},
        // Malformed requests of one user from twelve addresses, each on a connection of
        // its own as often as its sessions' bound lets it (the rest refused at the
        // handshake): however many addresses it uses, it is one peer.
        Flood{"MalformedRequestsOfOneUserFromTwelveAddresses",
              [](const HanBox& box, std::atomic<int>& count) {
                  const int n = count++;
                  HanPeer consumer(box, "consumer", "127.0.0." + std::to_string(2 + n % 12));
                  std::string body;
                  if (consumer.Connected()) {
                      EXPECT_EQ(consumer.Exchange(kMalformed, body), 501) << body;
                  }
              },
              true},
        // A user with one right to read, connecting for each request as often as its
        // sessions' bound lets it (the rest refused at the handshake).
        Flood{"AReadOnlyUserAtItsSessionBound",
              [](const HanBox& box, std::atomic<int>& count) {
                  ++count;
                  HanPeer reader(box, "service", kAttacker);
                  std::string body;
                  if (reader.Connected()) {
                      EXPECT_EQ(reader.Exchange(HanPeer::Request("GET", "/pux/kmb/system"), body),
                                200)
                          << body;
                  }
              }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
