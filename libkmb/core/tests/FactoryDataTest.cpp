// The factory data set of a new resource database and the default profiles that old
// databases gain in their migration.
#include "DatabaseFixture.h"

#include "fwk/cClock.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"
#include "fwktest/TraceCapture.h"
#include "kmb/ccKmbHan.h"
#include "kmb/ccKmbLog.h"
#include "kmb/ccKmbNetwork.h"
#include "kmb/ccKmbPuxUser.h"
#include "kmb/ccKmbRelayProfile.h"
#include "kmb/ccKmbUser.h"
#include "kmb/kmbFactoryData.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using kmbtest::QueryText;

// Sets up the process-wide properties that Start reads. They outlive a test, so the destructor
// removes both keys, also when the test never set the password: a key left behind would give the
// test without an initial password a password after all.
class FactoryData : public kmbtest::DatabaseFixture {
protected:
    // Fixed here, before a test body can call Start, so that the setting is in place when the
    // factory users are made.
    FactoryData() { fwk::fwkProperties().SetStringForKey("access.hash-iterations", "1000"); }
    ~FactoryData() override {
        fwk::fwkProperties().RemoveKey("kmb.initial-password");
        fwk::fwkProperties().RemoveKey("access.hash-iterations");
    }
};

TEST_F(FactoryData, NewDatabaseHoldsTheMandatoryProfiles) {
    // Must come before Start, which writes the user records; the digests checked further down are
    // made from this value.
    fwk::fwkProperties().SetStringForKey("kmb.initial-password", "Werk-Start-1");
    std::string error;
    ASSERT_TRUE(processor->Start("", error)) << error;
    // Count gives the number as text, so the expected values are strings.
    EXPECT_EQ("4", Count("FROM logprofiles"));
    EXPECT_EQ("1", Count("FROM networkprofiles"));
    EXPECT_EQ("5", Count("FROM puxroleprofiles"));
    EXPECT_EQ("5", Count("FROM puxuserprofiles"));
    EXPECT_EQ("1", Count("FROM hanprofiles"));
    EXPECT_EQ("2", Count("FROM userprofiles"));
    EXPECT_EQ("1", Count("FROM relayprofiles"));

    auto* relays = Get<kmb::ccKmbRelayProfile>("/pux/kmb/cls/relays/relays_profile");
    ASSERT_NE(nullptr, relays);
    EXPECT_EQ("config for relays", relays->GetDescription());
    const switchIO::RelayMgrConfig& config = relays->GetRelaisConfig();
    EXPECT_EQ(10, config.GetStartupSwitchDelayRandomRangeSeconds());
    EXPECT_FALSE(config.GetUseStartupSwitchDelay());
    // Collected in iteration order, so the comparison below checks the order s1, s2, w1, w2 as
    // well as the set of relays.
    std::vector<board::_RelaisNameEnum> named;
    for (auto it = config.GetRelayConfigIterator(); it != config.GetRelayConfigEnd(); ++it) {
        named.push_back(it->second.GetRelayName());
    }
    EXPECT_EQ((std::vector<board::_RelaisNameEnum>{board::relay_s1, board::relay_s2,
                                                   board::relay_w1, board::relay_w2}),
              named);
    // Get hands out a reference that the test must give back; the other objects below are released
    // in the same way.
    relays->Release();

    auto* log = Get<kmb::ccKmbLogProfile>("/pux/kmb/log/manufactor");
    ASSERT_NE(nullptr, log);
    EXPECT_EQ(20000, log->GetMaxCount());
    EXPECT_EQ("generic LOG Profile", log->GetDescription());
    log->Release();

    auto* network = Get<kmb::ccKmbNetworkProfile>("/pux/kmb/network/han-cls");
    ASSERT_NE(nullptr, network);
    EXPECT_EQ("Network HAN-CLS default profile", network->GetDescription());
    EXPECT_TRUE(network->GetEnable());
    EXPECT_EQ("BONJOUR", network->GetMode());
    network->Release();

    auto* han = Get<kmb::ccKmbHanProfile>("/pux/kmb/han/service");
    ASSERT_NE(nullptr, han);
    EXPECT_EQ("Service default HAN profile", han->GetDescription());
    EXPECT_TRUE(han->GetEnable());
    EXPECT_EQ(5555, han->GetPort());
    han->Release();

    // The expected value comes from the same conversion the code under test offers: the profiles
    // hold the certificate in DER form, not the PEM text.
    fwk::cData issuer;
    ASSERT_TRUE(kmb::IssuerCertDer(kmb::KVR_Issuer_Cert_PEM, issuer, error));
    for (const char* id : {"kvr-service", "kvr-consumer"}) {
        auto* user = Get<kmb::ccKmbUserProfile>(std::string("/pux/kmb/user/") + id);
        ASSERT_NE(nullptr, user);
        EXPECT_EQ(issuer, user->GetCertAuth()) << id;
        // One side of the comparison has to be a std::string; two char pointers would compare
        // addresses, not the text.
        EXPECT_EQ(id == std::string("kvr-service") ? "SERVICE" : "CONSUMER", user->GetRole());
        user->Release();
    }

    // Roles hold their rights exclusively, users not; every user has a salted digest of
    // the provisioned password, and no row holds the password itself.
    unsigned char priority = 0;
    // The ids stand in order of priority, counted up from 0: Kunde 0, EMT 1, Netzbetreiber 2,
    // Update 3, Notbetreiber 4. Another order in this list would fail the check below.
    for (const char* id : {"Kunde", "EMT", "Netzbetreiber", "Update", "Notbetreiber"}) {
        auto* role = Get<kmb::ccKmbPuxRoleProfile>(std::string("/pux/kmb/cls/puxrole/") + id);
        ASSERT_NE(nullptr, role);
        EXPECT_EQ(priority++, role->GetRoleReference().GetPriority());
        EXPECT_TRUE(role->GetRoleReference().GetSystemDefined());
        const accessIO::UserRight right =
            role->GetRoleReference().GetUserRight(accessIO::Relay_SetConfig_Allowed);
        EXPECT_EQ(accessIO::Granted, right.GetGranted());
        EXPECT_TRUE(right.IsExclusive());
        role->Release();
    }
    // The five users share one password, so equal digests could only come from a missing or
    // repeated salt. The insert reports false in second when a digest is already in the set.
    std::set<std::string> digests;
    for (const char* id : {"KU", "EM", "NE", "UP", "NO"}) {
        auto* user = Get<kmb::ccKmbPuxUserProfile>(std::string("/pux/kmb/cls/puxuser/") + id);
        ASSERT_NE(nullptr, user);
        const accessIO::User& record = user->GetUserReference();
        EXPECT_EQ(id, record.GetUserName());
        EXPECT_TRUE(record.ValidatePassword("Werk-Start-1")) << id;
        EXPECT_FALSE(record.HasUnsaltedDigest()) << id;
        EXPECT_TRUE(digests.insert(record.GetPasswordDigest().ToByteString()).second)
            << id << ": each digest has its own salt";
        // The record itself gives no password back either; only the digest is kept.
        EXPECT_EQ("", record.GetPassword());
        const accessIO::UserRight right = record.GetUserRight(accessIO::Relay_Switch_Allowed);
        EXPECT_EQ(accessIO::Granted, right.GetGranted());
        EXPECT_FALSE(right.IsExclusive());
        user->Release();
    }
    // The cast makes the search pattern a BLOB, so that instr compares bytes in a binary content
    // column. It gives 0, which counts as false, where nothing is found.
    EXPECT_EQ("0",
              Count("FROM puxuserprofiles WHERE instr(content, CAST('Werk-Start-1' AS BLOB))"));
    // The counter-check to the search above: a user text that is stored in the clear is found in
    // one row, so the 0 for the password does not come from a search that can't match.
    EXPECT_EQ("1",
              Count("FROM puxuserprofiles WHERE instr(content, CAST('Notbetreiber' AS BLOB))"));
}

TEST_F(FactoryData, WithoutInitialPasswordSystemUsersCannotLogIn) {
    // Has to exist before Start, as the message looked for below is written during the start.
    fwktest::TraceCapture capture;
    std::string error;
    ASSERT_TRUE(processor->Start("", error)) << error;
    auto* user = Get<kmb::ccKmbPuxUserProfile>("/pux/kmb/cls/puxuser/NO");
    ASSERT_NE(nullptr, user);
    EXPECT_TRUE(user->GetUserReference().GetPasswordDigest().Empty());
    // An empty digest must not match an empty password, or a user without a password could log in
    // by giving none.
    EXPECT_FALSE(user->GetUserReference().ValidatePassword(""));
    user->Release();
    // Adds up the matches, each comparison counting as 0 or 1. The missing property is reported
    // once for the whole start, not once for each of the five users.
    int said = 0;
    for (const fwk::cTraceEntry& entry : capture.Entries()) {
        said += entry.level == 0 && entry.text.find("kmb.initial-password") != std::string::npos;
    }
    EXPECT_EQ(1, said);
}

// Three ways to fail: no text at all, a correct frame around a body that is no certificate, and
// the real certificate cut after 400 characters.
TEST_F(FactoryData, CertificateThatDoesNotParseIsRefused) {
    for (const std::string& pem :
         {std::string(""),
          std::string("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
          kmb::KVR_Issuer_Cert_PEM.substr(0, 400)}) {
        fwktest::TraceCapture capture;
        // Starts with one byte in it, so that the check for empty shows that a failure clears the
        // output and does not just leave it alone.
        fwk::cData der("x", 1);
        std::string error;
        EXPECT_FALSE(kmb::IssuerCertDer(pem, der, error));
        EXPECT_EQ("issuer certificate does not parse", error);
        EXPECT_TRUE(der.Empty());
        // Guards the next line: calling back() on an empty list is undefined.
        ASSERT_FALSE(capture.Entries().empty());
        EXPECT_EQ(1, capture.Entries().back().level);
    }
}

// One old schema version; consumer says whether the migration from it adds the user profile
// kvr-consumer.
struct OldDefaultsCase {
    const char* name;
    int version;
    bool consumer;
};

class OldDefaults : public FactoryData, public ::testing::WithParamInterface<OldDefaultsCase> {};

TEST_P(OldDefaults, MigrationAddsTheConsumerAndReplacesTheNetworkProfiles) {
    const OldDefaultsCase& c = GetParam();
    // The old file must be there before Start, which then finds a database to migrate instead of
    // creating a new one.
    ASSERT_TRUE(kmbtest::BuildOldDatabase(file, c.version, {}));
    // Runs in a lambda so that the connection is closed before Start opens the same file, also
    // when the insert fails. The row eth9 is a network profile that the migration has to throw
    // away.
    ASSERT_EQ(SQLITE_OK, [&] {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        const int result = sqlite3_exec(
            db, "INSERT INTO networkprofiles (objectid, content) VALUES ('eth9', x'00')", nullptr,
            nullptr, nullptr);
        sqlite3_close(db);
        return result;
    }());
    std::string error;
    ASSERT_TRUE(processor->Start("", error)) << error;
    EXPECT_EQ(c.consumer ? "1" : "0", Count("FROM userprofiles WHERE objectid = 'kvr-consumer'"));
    // One row in all, and the next line shows that it is han-cls: eth9 is gone and the default has
    // taken its place.
    EXPECT_EQ("1", Count("FROM networkprofiles"));
    EXPECT_EQ("1", Count("FROM networkprofiles WHERE objectid = 'han-cls' AND version = 1"));
    // An old database is never refilled.
    EXPECT_EQ("0", Count("FROM logprofiles"));
}

// Versions 4 and 5 lie on either side of the change: up to 4 the consumer is added, from 5 on the
// migration leaves it out, even though the table here has none.
INSTANTIATE_TEST_SUITE_P(Versions, OldDefaults,
                         ::testing::Values(OldDefaultsCase{"V3", 3, true},
                                           OldDefaultsCase{"V4", 4, true},
                                           OldDefaultsCase{"V5", 5, false},
                                           OldDefaultsCase{"V8", 8, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
