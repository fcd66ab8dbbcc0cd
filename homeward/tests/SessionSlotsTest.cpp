// How homeward shares the HAN servers' slots among users: the bounds per user, the
// slots left to administrators, and which session makes room. Sessions are stand-ins
// that are idle or busy as a case says; time is the test's.
#include "cSessionSlots.h"

#include "fwk/cClock.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class cHolder : public cSessionSlots::IHolder {
public:
    cHolder(std::string name, bool idle, std::vector<std::string>& evicted)
        : m_name(std::move(name)), m_idle(idle), m_evicted(evicted) {}
    bool IsIdle() const override { return m_idle; }
    void Evict() override { m_evicted.push_back(m_name); }

private:
    std::string m_name;
    bool m_idle;
    std::vector<std::string>& m_evicted;
};

// One step of a case.
struct Step {
    enum Op { Admit, Leave, Interval, Room } op;
    std::string session; // Admit, Leave; for Room the source ("" for the whole server)
    std::string user;    // "admin:<name>" for an administrator
    std::string source;
    bool busy;
    std::string refusal; // what Admit answers ("" when admitted)
};

Step Idle(const std::string& session, const std::string& user, const std::string& source = "s1") {
    return Step{Step::Admit, session, user, source, false, ""};
}
Step Busy(const std::string& session, const std::string& user, const std::string& source = "s1") {
    return Step{Step::Admit, session, user, source, true, ""};
}
Step Refused(const std::string& session, const std::string& user, const std::string& refusal) {
    return Step{Step::Admit, session, user, "s1", false, refusal};
}
Step Leave(const std::string& session) {
    return Step{Step::Leave, session, "", "", false, ""};
}
Step Room(const std::string& source = "") {
    return Step{Step::Room, source, "", "", false, ""};
}
const Step kInterval{Step::Interval, "", "", "", false, ""};

struct SlotsCase {
    const char* name;
    // Sessions per user, new ones per user and interval, a server's slots and those
    // only administrators take.
    cSessionSlots::Bounds bounds;
    std::vector<Step> steps;
    std::vector<std::string> evicted; // in the order they were
};

void PrintTo(const SlotsCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr std::int64_t kMinute = 60000;

const SlotsCase kCases[] = {
    {"AUserAtItsBoundGivesUpItsOldestIdleSession",
     {2, 60, kMinute, 64, 8},
     {Busy("a", "viewer"), Idle("b", "viewer"), Idle("c", "viewer"), Idle("d", "other"),
      Idle("e", "viewer")},
     {"b", "c"}},
    {"AUserAtItsBoundWithNoIdleSessionIsRefused",
     {2, 60, kMinute, 64, 8},
     {Busy("a", "viewer"), Busy("b", "viewer"),
      Refused("c", "viewer", "too many sessions of viewer"), Leave("a"), Idle("d", "viewer")},
     {}},
    {"AnAdministratorHasNoBoundOfItsOwn",
     {2, 2, kMinute, 64, 8},
     {Idle("a", "admin:root"), Idle("b", "admin:root"), Idle("c", "admin:root"),
      Idle("d", "admin:root")},
     {}},
    {"NewSessionsOfAUserAreBoundedPerInterval",
     {8, 2, kMinute, 64, 8},
     {Idle("a", "viewer"), Leave("a"), Idle("b", "viewer"), Leave("b"),
      Refused("c", "viewer", "too many new sessions of viewer"), Idle("d", "other"), kInterval,
      Idle("e", "viewer")},
     {}},
    // Four of six slots for users other than administrators: the user holding the most
    // gives up its oldest idle session, though another's is older.
    {"TheUserHoldingTheMostMakesRoomBelowTheAdministratorsSlots",
     {8, 60, kMinute, 6, 2},
     {Idle("a", "one"), Idle("b", "two"), Idle("c", "two"), Idle("d", "two"), Idle("e", "three"),
      Idle("x", "admin:root"), Idle("y", "admin:root")},
     {"b"}},
    {"TheAdministratorsSlotsAreKeptWhenNoSessionIsIdle",
     {8, 60, kMinute, 6, 2},
     {Busy("a", "one"), Busy("b", "two"), Busy("c", "two"), Busy("d", "two"),
      Refused("e", "three", "no slot left but administrators'"), Idle("x", "admin:root"),
      Idle("y", "admin:root")},
     {}},
    // Every slot taken: the newcomer's slot comes from the user holding the most, an
    // idle one; an administrator's session never makes room.
    {"AFullServerTakesTheSlotOfTheUserHoldingTheMost",
     {8, 60, kMinute, 64, 8},
     {Idle("x", "admin:root"), Idle("a", "one"), Busy("b", "two"), Idle("c", "two"),
      Idle("d", "two"), Room(), Room(), Room(), Room()},
     {"c", "d", "a"}},
    {"AFullSourceTakesTheSlotOfOneOfItsOwn",
     {8, 60, kMinute, 64, 8},
     {Idle("a", "one", "s2"), Idle("b", "two", "s1"), Idle("c", "two", "s1"), Room("s2"),
      Room("s2")},
     {"a"}},
};

class Slots : public testing::TestWithParam<SlotsCase> {
protected:
    void SetUp() override { fwk::cClock::Set(1767225600000LL); }
    void TearDown() override { fwk::cClock::Release(); }
};

TEST_P(Slots, GoToUsersByTheirBounds) {
    const SlotsCase& c = GetParam();
    cSessionSlots slots(c.bounds);
    std::vector<std::string> evicted;
    std::map<std::string, std::unique_ptr<cHolder>> holders;
    for (const Step& step : c.steps) {
        switch (step.op) {
        case Step::Admit: {
            auto& holder = holders[step.session];
            holder = std::make_unique<cHolder>(step.session, !step.busy, evicted);
            const bool admin = step.user.compare(0, 6, "admin:") == 0;
            std::string refusal;
            EXPECT_EQ(slots.Admit(holder.get(), "service", admin ? step.user.substr(6) : step.user,
                                  admin, step.source, refusal),
                      step.refusal.empty())
                << step.session;
            EXPECT_EQ(refusal, step.refusal) << step.session;
            break;
        }
        case Step::Leave:
            slots.Leave(holders[step.session].get());
            break;
        case Step::Interval:
            fwk::cClock::Advance(c.bounds.intervalMs);
            break;
        case Step::Room:
            slots.MakeRoom("service", step.session, !step.session.empty());
            break;
        }
    }
    EXPECT_EQ(evicted, c.evicted);
}

INSTANTIATE_TEST_SUITE_P(SessionSlots, Slots, testing::ValuesIn(kCases));

// Sessions of another server neither make room on this one nor count against its slots.
TEST(SessionSlots, EachServerKeepsItsOwnSlots) {
    cSessionSlots slots({8, 60, kMinute, 3, 1});
    std::vector<std::string> evicted;
    cHolder a("a", true, evicted), b("b", true, evicted), c("c", true, evicted);
    std::string refusal;
    EXPECT_TRUE(slots.Admit(&a, "consumer", "one", false, "s1", refusal));
    EXPECT_TRUE(slots.Admit(&b, "consumer", "one", false, "s1", refusal));
    EXPECT_TRUE(slots.Admit(&c, "service", "two", false, "s1", refusal));
    slots.MakeRoom("service", "", false);
    EXPECT_EQ(evicted, std::vector<std::string>{"c"});
    slots.Leave(&c);
    slots.MakeRoom("service", "", false);
    EXPECT_EQ(evicted, std::vector<std::string>{"c"}) << "nothing of the other server";
}

} // namespace
