/*
 * Drives the relays folder with requests and plays the relay manager's part. A request goes in
 * through Send, shows up in the recording host, is answered by handing the processor a response
 * under the same tid, and is fetched with Collect; Ask serves where the answer comes without the
 * host. The folder works on one host transaction at a time and queues the rest, so the order of
 * sending, answering and collecting decides what a check sees. Further tests cover storing
 * profiles and passing them to the host.
 */
#include "RelayTree.h"

#include "fwk/cClock.h"
#include "kmb/ccKmbRelayProfile.h"
#include "kmb/ccKmbRelayStatusAll.h"
#include "kmb/ccKmbRelaySwitchAll.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using relaytest::RelayFixture;

const char* const kRelays = "/pux/kmb/cls/relays";

struct Posted {
    const char* relay;
    const char* state;
    const char* priority;
};

// With no commands this still gives a list of one object, which is a different body from an empty
// list.
fwk::s_list_iserialize* SwitchAll(const std::vector<Posted>& commands) {
    auto* all = new kmb::ccKmbRelaySwitchAll;
    for (const Posted& posted : commands) {
        auto* command = new kmb::ccKmbRelaySwitchAll::RelaySwitchCommand;
        command->SetRelay(posted.relay);
        command->SetState(posted.state);
        command->SetPriority(posted.priority);
        // The state also goes in as the percentage: "75" arrives at the host as 75, while "on" and
        // "off" arrive as 0.
        command->SetPowerPercent(posted.state);
        command->SetDuration("inf");
        command->SetActivationDelay("5s");
        all->AddRelaySwitchCommand(command);
    }
    auto* list = new fwk::s_list_iserialize;
    list->push_back(all);
    return list;
}

struct ConversionCase {
    const char* name;
    std::vector<Posted> posted;
    // The host's entries "<relay>/<command>/<priority>/<percent>/<duration>/<delay>",
    // or none and the refusal.
    std::vector<std::string> switched;
    // An empty text stands for acceptance and picks the branch in the test, so it may not be null.
    const char* refusal;
};

class SwitchConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(SwitchConversionTest, AllOrNothingReachesTheHost) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    const ConversionCase& c = GetParam();
    // Taken before the request, so that after a refusal the test can tell whether the transaction
    // gave back its hold on the node.
    const int refs = fixture.relays->GetRefCount();
    auto pending =
        fixture.Send("POST", kRelays, {{"method", "relay-switch-all"}}, SwitchAll(c.posted));
    // Taken means that the folder took charge of the request, not that it agreed: refused commands
    // pass this check too.
    EXPECT_TRUE(pending.taken);
    // For refusals the expected list is empty, which shows that a valid first command was held
    // back until the whole list had been converted.
    EXPECT_EQ(c.switched, fixture.relayHost.switched);
    if (*c.refusal != '\0') {
        const auto answer = fixture.Collect(pending);
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(c.refusal, answer.reason);
        EXPECT_FALSE(fixture.relays->TransactionIsActive());
        EXPECT_EQ(refs, fixture.relays->GetRefCount());
    } else {
        EXPECT_TRUE(fixture.relays->TransactionIsActive());
        EXPECT_FALSE(fixture.Collect(pending).answered);
    }
}

// The states map to 0 for empty, 1 for off, 2 for on and 3 for discard. A power relay differs: off
// on power_4 gives "5/2/1/0", which is on at zero percent, and 75 on power_w gives "7/2/1/75".
// Priority 258 would be 2 if cut down to a byte, so a range check made after such a cut would let
// it pass.
INSTANTIATE_TEST_SUITE_P(
    Commands, SwitchConversionTest,
    ::testing::Values(
        ConversionCase{"InOrder",
                       {{"relay_s1", "on", "2"}, {"relay_w2", "off", "2"}},
                       {"0/2/2/0/inf/5s", "3/1/2/0/inf/5s"},
                       ""},
        ConversionCase{"HighestPriority", {{"relay_s2", "discard", "4"}}, {"1/3/4/0/inf/5s"}, ""},
        ConversionCase{"PriorityAboveHighest",
                       {{"relay_s1", "on", "1"}, {"relay_s2", "discard", "258"}},
                       {},
                       "command priority out of range 0..4"},
        ConversionCase{
            "NegativePriority", {{"relay_s1", "on", "-1"}}, {}, "command priority out of range 0..4"},
        ConversionCase{"EmptyStateIsNone", {{"relay_s1", "", "0"}}, {"0/0/0/0/inf/5s"}, ""},
        ConversionCase{"PowerOffIsOnAtZero", {{"power_4", "off", "1"}}, {"5/2/1/0/inf/5s"}, ""},
        ConversionCase{"PowerDiscard", {{"power_4", "discard", "1"}}, {"5/3/1/0/inf/5s"}, ""},
        ConversionCase{"PowerPercent", {{"power_w", "75", "1"}}, {"7/2/1/75/inf/5s"}, ""},
        ConversionCase{"SecondUnknownState",
                       {{"relay_s1", "on", "1"}, {"relay_s2", "half", "1"}},
                       {},
                       "relay command not found"},
        ConversionCase{"UnknownRelay", {{"relay_x", "on", "1"}}, {}, "relay name not found"},
        ConversionCase{"Index4", {{"relay_none", "on", "1"}}, {}, "relay name not found"},
        ConversionCase{"NoPriority", {{"relay_s1", "on", ""}}, {}, "command priority not a number"},
        ConversionCase{
            "PriorityText", {{"relay_s1", "on", "high"}}, {}, "command priority not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// A relay manager answer: one entry per "<relay>:<result>:<reason>".
switchIO::ccRelaisSwitchResponse Response(const std::vector<std::vector<std::string>>& entries) {
    // Needs three texts per entry, a blank reason included, since the fields are read by index.
    switchIO::ccRelaisSwitchResponse response;
    for (const auto& fields : entries) {
        auto* entry = new switchIO::ccRelaisSwitchResponse::SwitchResponse;
        entry->setRelaisName(fields[0]);
        entry->setSwitchResult(fields[1]);
        entry->setSwitchRejectReason(fields[2]);
        response.AddSwitchResponse(entry);
    }
    return response;
}

struct AnswerCase {
    const char* name;
    std::vector<std::vector<std::string>> entries;
    bool success;
    const char* reason;
};

class SwitchAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SwitchAnswerTest, MapsTheRelayManagersAnswer) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    const AnswerCase& c = GetParam();
    // Two relays are posted, though some answers name just one. The blank reason case succeeds
    // with relay_s1 alone, so success does not mean that the folder has seen a result for each
    // posted relay.
    auto pending = fixture.Send("POST", kRelays, {{"method", "relay-switch-all"}},
                                SwitchAll({{"relay_s1", "on", "1"}, {"relay_s2", "on", "1"}}));
    fixture.processor->HaveRelaisSwitchResponse(pending.tid, Response(c.entries));
    const auto answer = fixture.Collect(pending);
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(c.success, answer.success);
    EXPECT_EQ(c.reason, answer.reason);
    EXPECT_FALSE(fixture.relays->TransactionIsActive());
}

// Both accepted and stored count as success, provided no reason comes with them. A reason turns
// the answer into a failure even though the command was taken, and two known reasons are reworded
// or extended to tell what follows. Under rejected the text stays as it is: "relay output failed"
// gains the words about retrying when the result is stored, not when it is rejected.
INSTANTIATE_TEST_SUITE_P(
    Answers, SwitchAnswerTest,
    ::testing::Values(
        AnswerCase{
            "Accepted", {{"relay_s1", "accepted", ""}, {"relay_s2", "stored", ""}}, true, ""},
        AnswerCase{"SecondRejected",
                   {{"relay_s1", "accepted", ""}, {"relay_s2", "rejected", "relay not available"}},
                   false,
                   "relay: relay_s2 Reason: relay not available"},
        // Accepted with a reason: the text says what the relay manager goes on to do.
        AnswerCase{"AcceptedButNotKept",
                   {{"relay_s1", "accepted", ""},
                    {"relay_s2", "accepted", "status not saved, not kept over a restart"}},
                   false,
                   "relay: relay_s2 Reason: switched; not kept over a restart"},
        AnswerCase{"AcceptedOutputFailed",
                   {{"relay_s1", "stored", "relay output failed"}, {"relay_s2", "accepted", ""}},
                   false,
                   "relay: relay_s1 Reason: relay output failed; retried until the output follows"},
        AnswerCase{"AcceptedOtherReason",
                   {{"relay_s1", "accepted", "something else"}},
                   false,
                   "relay: relay_s1 Reason: something else"},
        AnswerCase{"RejectedKeepsItsReason",
                   {{"relay_s1", "rejected", "relay output failed"}},
                   false,
                   "relay: relay_s1 Reason: relay output failed"},
        AnswerCase{"BlankReasonIsNone", {{"relay_s1", "accepted", "  "}}, true, ""},
        AnswerCase{"NoEntries", {}, false, "no response objects"}),
    [](const auto& info) { return std::string(info.param.name); });

// The steps share one fixture and build on each other: a transaction has to end before the next
// step can count on a free folder.
TEST(RelaysFolder, StatusSampleAndListing) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    // The status asks for exactly the four switching relays.
    auto pending = fixture.Send("GET", kRelays, {{"method", "relay-status-all"}});
    ASSERT_TRUE(pending.taken);
    ASSERT_EQ(1u, fixture.relayHost.statusAsked.size());
    for (const char* relay : {"relay_s1", "relay_s2", "relay_w1", "relay_w2"}) {
        EXPECT_NE(std::string::npos, fixture.relayHost.statusAsked[0].find(relay)) << relay;
    }
    EXPECT_EQ(std::string::npos, fixture.relayHost.statusAsked[0].find("power"));
    // A switch answer does not close the status transaction.
    fixture.processor->HaveRelaisSwitchResponse(pending.tid, Response({}));
    // The tid matched, so it is the kind of response that keeps the transaction open.
    EXPECT_TRUE(fixture.relays->TransactionIsActive());
    // Nor may a second request take its place: it waits for its turn.
    auto waiting = fixture.Send("POST", kRelays, {{"method", "relay-switch-all"}},
                                SwitchAll({{"relay_s1", "on", "1"}}));
    EXPECT_TRUE(waiting.taken);
    // Taken but not passed on: the host hears of a request when its turn comes.
    EXPECT_TRUE(fixture.relayHost.switched.empty());
    switchIO::ccRelaisSwitchStatusResponse status;
    switchIO::RelayStatus first(board::relay_w1);
    switchIO::RelayStatus second(board::relay_s1);
    status.AddRelayStatus(first);
    status.AddRelayStatus(second);
    fixture.processor->HaveRelaisSwitchStatus(pending.tid, status);
    auto answer = fixture.Collect(pending);
    ASSERT_TRUE(answer.success);
    ASSERT_TRUE(answer.objects && answer.objects->size() == 1);
    auto* all = dynamic_cast<kmb::ccKmbRelayStatusAll*>(answer.objects->front());
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(board::relay_w1, all->GetRelayStatusList().front().GetRelayName());
    // Then the waiting switch goes to the host, and its answer to its requester.
    EXPECT_EQ((std::vector<std::string>{"0/2/1/0/inf/5s"}), fixture.relayHost.switched);
    fixture.processor->HaveRelaisSwitchResponse(waiting.tid,
                                                Response({{"relay_s1", "accepted", ""}}));
    EXPECT_TRUE(fixture.Collect(waiting).success);

    // The host never answers: "transaction timeout" after at least 2000 ms.
    fixture.host.timeoutMs = 500;
    pending = fixture.Send("GET", kRelays, {{"method", "relay-status-all"}});
    // The configured 500 ms is raised to a floor of 2000. At 1999 ms the request is still open,
    // one more millisecond ends it, and RunOnce gives the host its chance to notice.
    fwk::cClock::Advance(1999);
    fixture.host.RunOnce(0);
    EXPECT_TRUE(fixture.relays->TransactionIsActive());
    fwk::cClock::Advance(1);
    fixture.host.RunOnce(0);
    answer = fixture.Collect(pending);
    EXPECT_EQ("transaction timeout", answer.reason);

    answer = fixture.Ask("GET", kRelays, {{"method", "relay-switch-all"}});
    ASSERT_TRUE(answer.success);
    auto* sample = dynamic_cast<kmb::ccKmbRelaySwitchAll*>(answer.objects->front());
    ASSERT_NE(nullptr, sample);
    // The sample leaves the priority blank, and a POST with a blank priority is refused, so a
    // client has to fill it in.
    EXPECT_EQ("relay[name=relay_s1, state=on, priority=, delay=inf, powerpercent =0]relay[name="
              "relay_s2, state=on, priority=, delay=inf, powerpercent =0]relay[name=relay_w1, "
              "state=on, priority=, delay=inf, powerpercent =0]relay[name=relay_w2, state=on, "
              "priority=, delay=inf, powerpercent =0]",
              sample->ToString("SI"));

    EXPECT_EQ("verb DELETE not supported in method relay-switch-all",
              fixture.Ask("DELETE", kRelays, {{"method", "relay-switch-all"}}).reason);
    EXPECT_EQ("verb POST not supported in method relay-status-all",
              fixture.Ask("POST", kRelays, {{"method", "relay-status-all"}}).reason);
    // Without a method, a GET names the folder itself; the path with a slash at the end, used
    // further down, lists what is in it.
    EXPECT_EQ((std::vector<std::string>{"ccKmbRelays:relays"}), fixture.Ask("GET", kRelays).ids);
    EXPECT_EQ("verb PUT not supported", fixture.Ask("PUT", kRelays).reason);
}

// A POST without a command to switch is no request of this method: "object not
// found", also when it waited for its turn, and nothing reaches the host.
struct NoCommandCase {
    const char* name;
    // A function and not a ready list, because the test posts twice and a list goes away with its
    // request.
    std::function<fwk::s_list_iserialize*()> objects;
};

class PostWithoutCommandTest : public ::testing::TestWithParam<NoCommandCase> {};

TEST_P(PostWithoutCommandTest, IsAnsweredObjectNotFound) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    const auto post = [&] {
        return fixture.Send("POST", kRelays, {{"method", "relay-switch-all"}},
                            GetParam().objects());
    };
    EXPECT_EQ("object not found", fixture.Collect(post()).reason);

    const auto open = fixture.Send("GET", kRelays, {{"method", "relay-status-all"}});
    const auto waiting = post();
    // No response yet: a queued body is not examined before its turn, even if it is sure to be
    // refused.
    EXPECT_EQ(nullptr, fixture.processor->GetInternalResponse(waiting.tid)) << "waits its turn";
    // An empty status ends the open request with a failure, and that frees the turn just as a
    // success would.
    fixture.processor->HaveRelaisSwitchStatus(open.tid, switchIO::ccRelaisSwitchStatusResponse());
    EXPECT_EQ("no response objects", fixture.Collect(open).reason);
    EXPECT_EQ("object not found", fixture.Collect(waiting).reason);
    EXPECT_TRUE(fixture.relayHost.switched.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, PostWithoutCommandTest,
    ::testing::Values(NoCommandCase{"NoObjects", [] { return nullptr; }},
                      NoCommandCase{"EmptyList", [] { return new fwk::s_list_iserialize; }},
                      NoCommandCase{"EmptySwitchAll", [] { return SwitchAll({}); }},
                      NoCommandCase{"AnotherObject",
                                    [] {
                                        auto* list = new fwk::s_list_iserialize;
                                        list->push_back(new kmb::ccKmbRelayProfile("p"));
                                        return list;
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Requests for a node that waits for its host queue in arrival order; only a full
// queue refuses, saying the node is busy, and the host's time-out frees the turn too.
TEST(RelaysFolder, ABusyNodeServesWaitingRequestsInArrivalOrder) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    std::vector<kmbtest::ProcessorFixture::Pending> sent;
    // The bound is inclusive because the first request goes to the host and does not wait: one
    // active plus kMaxWaitingPerUser waiting fill the folder.
    for (std::size_t i = 0; i <= kmb::cKmbHostTransaction::kMaxWaitingPerUser; ++i) {
        sent.push_back(fixture.Send("GET", kRelays, {{"method", "relay-status-all"}}));
        EXPECT_TRUE(sent.back().taken);
    }
    EXPECT_EQ(1u, fixture.relayHost.statusAsked.size());
    EXPECT_EQ(kmb::cKmbHostTransaction::kMaxWaitingPerUser, fixture.relays->WaitingCount());
    const auto refused = fixture.Ask("POST", kRelays, {{"method", "relay-switch-all"}},
                                     SwitchAll({{"relay_s1", "on", "1"}}));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(kmb::kBusyReason, refused.reason);

    switchIO::ccRelaisSwitchStatusResponse status;
    switchIO::RelayStatus relay(board::relay_s1);
    status.AddRelayStatus(relay);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // Before request i is finished the host has seen i + 1 requests: with i = 0 one, and
        // finishing it brings the second.
        EXPECT_EQ(i + 1, fixture.relayHost.statusAsked.size()) << "one at a time, in order";
        if (i + 1 == sent.size()) {
            // The last request gets no answer. The wait has to cover the 2000 ms floor when the
            // configured time-out is shorter.
            fwk::cClock::Advance(fixture.host.timeoutMs < 2000 ? 2000 : fixture.host.timeoutMs);
            fixture.host.RunOnce(0);
            EXPECT_EQ("transaction timeout", fixture.Collect(sent[i]).reason);
        } else {
            fixture.processor->HaveRelaisSwitchStatus(sent[i].tid, status);
            EXPECT_TRUE(fixture.Collect(sent[i]).success) << i;
        }
    }
    EXPECT_EQ(0u, fixture.relays->WaitingCount());
    EXPECT_FALSE(fixture.relays->TransactionIsActive());
}

fwk::s_list_iserialize* Profile(const std::string& id, int delayRange) {
    auto* profile = new kmb::ccKmbRelayProfile(id);
    // A fresh profile is written with a generic description; clearing it makes the host's note
    // read "validate abc ''".
    profile->SetDescription("");
    profile->SetRelaisConfig(relaytest::FourRelays(delayRange));
    auto* list = new fwk::s_list_iserialize;
    list->push_back(profile);
    return list;
}

TEST(RelayProfile, StoredOnlyWhenTheHostAccepts) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    const std::string path = std::string(kRelays) + "/abc";
    ASSERT_TRUE(fixture.Ask("POST", path, {}, Profile("abc", 10)).success);
    // The host is asked first and told of the change second; the delay range 10 marks which
    // configuration it was.
    EXPECT_EQ((std::vector<std::string>{"validate abc ''", "config 10"}), fixture.relayHost.told);

    // The relay manager's gate gives no reason; the refusal still says why.
    fixture.relayHost.acceptConfig = false;
    auto refused = fixture.Ask("POST", path, {}, Profile("abc", 20));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ("relayProfile refused by the host", refused.reason);
    fixture.relayHost.acceptConfig = true;
    // The host would accept this one; the id in the path has to equal the id in the profile.
    EXPECT_EQ("objectid mismatch with content",
              fixture.Ask("POST", path, {}, Profile("xyz", 30)).reason);

    std::string error;
    auto* stored = fixture.processor->GetKmbObject<kmb::ccKmbRelayProfile>(path, error);
    ASSERT_NE(nullptr, stored) << error;
    // The refused posts carried 20 and 30, so 10 shows that neither replaced the stored profile.
    EXPECT_EQ(10, stored->GetRelaisConfig().GetStartupSwitchDelayRandomRangeSeconds());
    stored->Release();

    // An unknown id fails at the lookup, before the verb is judged; a known one gets as far as the
    // verb.
    EXPECT_EQ("verb DELETE not supported", fixture.Ask("DELETE", path).reason);
    EXPECT_EQ("object not found", fixture.Ask("DELETE", std::string(kRelays) + "/nosuch").reason);
    // Beside the factory configuration "relays_profile".
    EXPECT_EQ((std::vector<std::string>{"relay-status-all", "relay-switch-all", "swt", "abc",
                                        "relays_profile"}),
              fixture.Ask("GET", std::string(kRelays) + "/").ids);

    // The host asks for every stored configuration.
    fixture.relayHost.told.clear();
    EXPECT_TRUE(fixture.processor->RequestRelayConfigs(error)) << error;
    // One line for abc and one for the factory configuration, so that one has a range of 10 too.
    // No validate line appears: stored configurations are passed on without asking again.
    EXPECT_EQ((std::vector<std::string>{"config 10", "config 10"}), fixture.relayHost.told);
}

} // namespace
