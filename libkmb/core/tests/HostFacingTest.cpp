// The operations the host calls: learning the stored profiles, storing network
// profiles all or none, and the answers of host transactions.
#include "DatabaseFixture.h"

#include "fwk/cClock.h"
#include "fwk/cPropertyList.h"
#include "fwk/s_data.h"
#include "fwk/s_map_string_string.h"
#include "fwktest/TempDir.h"
#include "fwktest/TraceCapture.h"
#include "kmb/ccKmbHan.h"
#include "kmb/ccKmbNetwork.h"

#include <gtest/gtest.h>

namespace {

using kmbtest::QueryText;

class HostFacing : public kmbtest::DatabaseFixture {
protected:
    bool Start() {
        std::string error;
        const bool started = processor->Start("", error);
        EXPECT_TRUE(started) << error;
        // Drops whatever was reported during the start, so that a test sees only the calls it
        // makes itself.
        host.told.clear();
        return started;
    }
    // Gives the error text in place of the mode when the profile can't be read, so that a failed
    // comparison shows the reason.
    std::string NetworkMode() {
        std::string error;
        auto* network =
            processor->GetKmbObject<kmb::ccKmbNetworkProfile>("/pux/kmb/network/han-cls", error);
        const std::string mode = network != nullptr ? network->GetMode() : error;
        if (network != nullptr) {
            network->Release();
        }
        return mode;
    }
};

using Request = bool (kmb::cKmbProcessor::*)(std::string&);
// Holds the request as a pointer to a member function, so that one test body covers all the
// request methods in the table.
struct RequestCase {
    const char* name;
    Request request;
    std::vector<std::string> told;
};

class Requests : public HostFacing, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Requests, HandEveryStoredProfileToTheHostInListingOrder) {
    ASSERT_TRUE(Start());
    const RequestCase& c = GetParam();
    // Filled beforehand to show that a successful request clears the reason left by an earlier
    // call.
    std::string error = "stale";
    // The parentheses are needed: the call binds more tightly than the member pointer operator.
    EXPECT_TRUE((processor->*c.request)(error)) << error;
    EXPECT_EQ("", error);
    EXPECT_EQ(c.told, host.told);
}

// The expected lines are sorted by id, not by priority or order of creation: EMT comes before
// Kunde, although Kunde has the lower priority number. Cls has nothing stored and still succeeds,
// with nothing told.
INSTANTIATE_TEST_SUITE_P(
    Factory, Requests,
    ::testing::Values(
        RequestCase{"Han", &kmb::cKmbProcessor::RequestHanSessions, {"han service kmb 5555"}},
        RequestCase{
            "Network", &kmb::cKmbProcessor::RequestNetworkInterfaces, {"network han-cls BONJOUR"}},
        RequestCase{"Users",
                    &kmb::cKmbProcessor::RequestUsers,
                    {"user kvr-consumer CONSUMER 789", "user kvr-service SERVICE 789"}},
        RequestCase{"Logs",
                    &kmb::cKmbProcessor::RequestLogs,
                    {"log calibration 20000", "log consumer 20000", "log manufactor 20000",
                     "log system 20000"}},
        RequestCase{"Cls", &kmb::cKmbProcessor::RequestClsSessions, {}},
        RequestCase{"RelayConfigs", &kmb::cKmbProcessor::RequestRelayConfigs, {"relays 10 unused"}},
        RequestCase{"PuxRoles",
                    &kmb::cKmbProcessor::RequestPuxRoles,
                    {"puxrole EMT", "puxrole Kunde", "puxrole Netzbetreiber",
                     "puxrole Notbetreiber", "puxrole Update"}},
        RequestCase{"PuxUsers",
                    &kmb::cKmbProcessor::RequestPuxUsers,
                    {"puxuser EM", "puxuser KU", "puxuser NE", "puxuser NO", "puxuser UP"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFacing, SecondHanProfileIsHandedOverToo) {
    ASSERT_TRUE(Start());
    auto* han = new kmb::ccKmbHanProfile("alpha");
    han->SetPort(7000);
    std::string error;
    ASSERT_TRUE(processor->PutKmbObject(han, "/pux/kmb/han/alpha", error)) << error;
    // Clears what storing the profile may have reported, leaving only the lines of the request
    // below.
    host.told.clear();
    EXPECT_TRUE(processor->RequestHanSessions(error)) << error;
    // alpha was stored after service but comes first, as the listing is ordered by id.
    EXPECT_EQ((std::vector<std::string>{"han alpha kmb 7000", "han service kmb 5555"}), host.told);
}

// KU is second in the listing, after EM. Five lines show that the three users behind it are handed
// over as well, while the request as a whole still reports failure.
TEST_F(HostFacing, AccessServiceRefusalStopsNoOtherUser) {
    ASSERT_TRUE(Start());
    host.refuse = "KU";
    // The second round refuses without giving a reason; the request then has to supply its own
    // text, so that a failure never comes with an empty error.
    for (const char* reason : {"user locked", ""}) {
        host.refusal = reason;
        host.told.clear();
        std::string error;
        EXPECT_FALSE(processor->RequestPuxUsers(error));
        EXPECT_EQ(*reason != '\0' ? reason : "refused by the access service", error);
        EXPECT_EQ(5u, host.told.size());
    }
}

TEST_F(HostFacing, EmptyFolderIsAFailureExceptForSwitchTables) {
    // An old database gets no factory data.
    ASSERT_TRUE(kmbtest::BuildOldDatabase(processor->GetFileName(), 8, {}));
    ASSERT_TRUE(Start());
    std::string error;
    EXPECT_FALSE(processor->RequestPuxUsers(error));
    EXPECT_EQ("object not found", error);
    // A folder with a method lists it: an empty list, no failure.
    EXPECT_TRUE(processor->RequestHanSessions(error)) << error;
    // No stored switch table is no failure; the reason stays for the curious.
    EXPECT_TRUE(processor->RequestRelaysSwt(error));
    EXPECT_EQ("object not found", error);
    EXPECT_TRUE(host.told.empty());
}

TEST_F(HostFacing, CleanupOfAnUnknownSwitchTableGivesTheFolderReason) {
    ASSERT_TRUE(Start());
    std::string error;
    EXPECT_FALSE(processor->CleanupSwtProfile("nosuch", error));
    EXPECT_EQ("object not found", error);
}

TEST_F(HostFacing, UpdateObjectsStoresAllNetworkProfilesOrNone) {
    ASSERT_TRUE(Start());
    // Builds the list a call to UpdateObjects takes. The test keeps the reference to the list and
    // releases it after the call; it does not release the objects in it one by one.
    auto list = [](std::initializer_list<fwk::ISerialize*> objects) {
        auto* made = new fwk::s_list_iserialize;
        for (fwk::ISerialize* object : objects) {
            made->push_back(object);
        }
        return made;
    };
    // The profiles made here share the id han-cls and differ only in mode, so the mode read back
    // tells which of them was stored last.
    auto network = [](const char* id, const char* mode) {
        auto* profile = new kmb::ccKmbNetworkProfile(id);
        profile->SetMode(mode);
        return profile;
    };
    std::string error;
    // An empty list is a success, not an error.
    fwk::s_list_iserialize* empty = list({});
    EXPECT_TRUE(processor->UpdateObjects(empty, error)) << error;
    empty->Release();

    // The second network profile is refused: the first is not kept either.
    host.refuse = "han-cls";
    host.refusal = "no such interface";
    fwk::s_list_iserialize* refused =
        list({network("han-cls", "DHCP"), new kmb::ccKmbHanProfile("beta")});
    EXPECT_FALSE(processor->UpdateObjects(refused, error));
    EXPECT_EQ("no such interface", error);
    refused->Release();
    // BONJOUR is the mode from the factory data, so the refused update has left the stored profile
    // as it was.
    EXPECT_EQ("BONJOUR", NetworkMode());

    // The first is stored, the second refused: the host hears of neither, as the
    // database keeps neither.
    host.refuse = "STATIC";
    // The host now refuses by mode: DHCP passes and is written, then STATIC fails, which has to
    // undo the first write.
    fwk::s_list_iserialize* rolledBack =
        list({network("han-cls", "DHCP"), network("han-cls", "STATIC")});
    EXPECT_FALSE(processor->UpdateObjects(rolledBack, error));
    rolledBack->Release();
    EXPECT_EQ("BONJOUR", NetworkMode());
    // The list was last cleared in Start, so this covers both refused updates. Had DHCP been
    // announced as soon as it was written, the host would now know a mode that the database does
    // not hold.
    EXPECT_EQ(std::vector<std::string>{}, host.told);

    host.refuse.clear();
    // The HAN profile between the two network profiles is passed over: the table still has its one
    // factory row, and the host hears nothing of beta. The later of the two modes wins.
    fwk::s_list_iserialize* stored =
        list({network("han-cls", "DHCP"), new kmb::ccKmbHanProfile("beta"),
              network("han-cls", "STATIC")});
    EXPECT_TRUE(processor->UpdateObjects(stored, error)) << error;
    stored->Release();
    EXPECT_EQ("STATIC", NetworkMode());
    EXPECT_EQ("1", Count("FROM hanprofiles"));
    EXPECT_EQ((std::vector<std::string>{"network han-cls DHCP", "network han-cls STATIC"}),
              host.told)
        << "told after the commit, in list order";
}

// An answer has to match an open transaction in both its id and its kind. The first part sends one
// for an id nobody waits for and expects exactly one trace entry about it.
TEST_F(HostFacing, AnswersReachOnlyTheTransactionThatWaitsForThem) {
    ASSERT_TRUE(Start());
    fwktest::TraceCapture capture;
    processor->HaveSystemInfo(fwk::s_uuid::Create(), "", nullptr);
    int unknown = 0;
    for (const fwk::cTraceEntry& entry : capture.Entries()) {
        unknown += entry.module == "KMB" && entry.id == "208" && entry.level == 1;
    }
    EXPECT_EQ(1, unknown);

    // A challenge is asked for; the host's answer of another kind is dropped.
    fwk::s_uuid tid = fwk::s_uuid::Create();
    // Registers the id before the request is processed, so that the answer can be fetched with
    // GetInternalResponse afterwards.
    processor->AddInternalProcess(tid);
    auto* query = new fwk::s_map_string_string;
    query->SetAt(fwk::s_string("method"), fwk::s_string("getchallenge"));
    auto* request = new kmb::ccProcessRequest("GET", "/pux/kmb/sm", query, nullptr, 0);
    // Processed means only that the request was accepted; the response comes with the host's
    // answer.
    EXPECT_EQ(kmb::Processed, processor->ProcessResource(tid, nullptr, nullptr, request));
    request->Release();
    // Right id but wrong kind; the next call is the right kind with an unknown id. Neither may
    // complete the request, so there is still no response after both.
    processor->HaveSmGzCsr(tid, "", fwk::s_data(), fwk::s_data(), fwk::s_data(), fwk::s_data());
    processor->HaveSmChallenge(fwk::s_uuid::Create(), "", fwk::s_data());
    EXPECT_EQ(nullptr, processor->GetInternalResponse(tid));
    processor->HaveSmChallenge(tid, "", fwk::s_data());
    ASSERT_NE(nullptr, processor->GetInternalResponse(tid));
    EXPECT_TRUE(processor->GetInternalResponse(tid)->HasSuccess());
    // Ends what AddInternalProcess began; the response is read before this.
    processor->RemoveInternalProcess(tid);
}

} // namespace
