// The defaults file: profiles created or updated through the tree when a new
// database is made.
#include "DatabaseFixture.h"

#include "fwk/cClock.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"
#include "kmb/ccKmbHan.h"
#include "kmb/ccKmbLog.h"
#include "kmb/ccKmbRelayProfile.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using kmbtest::QueryText;

// The path can be built from m_dir in the member initializer because the members of the base class
// are constructed first.
class Defaults : public kmbtest::DatabaseFixture {
protected:
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // before the processor reads it. Binary mode writes it byte for byte.
    void Write(const std::string& text) { std::ofstream(defaults, std::ios::binary) << text; }

    std::string defaults = m_dir.File("defaults.xml");
};

// Names a profile that a new database already has, with a count of 20000, so an import shows as
// 500 and adds no row.
const char* const kLogSystem =
    "<log-profile version=\"1\" id=\"system\"><count>500</count></log-profile>";

struct FileCase {
    const char* name;
    std::string text;
    const char* error; // "%s" stands for the file name
    // Rows in logprofiles afterwards; a new database starts with 4.
    const char* logRows;
};

class DefaultsFile : public Defaults, public ::testing::WithParamInterface<FileCase> {};

TEST_P(DefaultsFile, IsReadAsItSays) {
    std::string error;
    // The database is made without defaults first and the file is then read by a direct call. A
    // failed import therefore leaves a database whose rows can be counted.
    ASSERT_TRUE(processor->Start("", error)) << error;
    const FileCase& c = GetParam();
    Write(c.text);
    std::string expected = c.error;
    const std::size_t at = expected.find("%s");
    if (at != std::string::npos) {
        // The folder is known only at run time, so the file name is put in here; "%s" is two
        // characters long.
        expected.replace(at, 2, defaults);
    }
    // Success is expected exactly when no error text is. The text must also be empty then, as the
    // next check shows.
    EXPECT_EQ(expected.empty(), processor->CreateDefaults(defaults, error));
    EXPECT_EQ(expected, error);
    EXPECT_EQ(c.logRows, Count("FROM logprofiles"));
}

// Starting from 4 rows, NewLog gives 5. WithoutId gives 5 as well: "audit" is kept, the element
// without an id ends the import, and "late" is not reached. ReaderRefuses stays at 4 because a
// profile that cannot be read creates no row. TooLarge is well-formed XML of 1048583 bytes, 7 more
// than 1024 * 1024, so its size is what gets it refused.
INSTANTIATE_TEST_SUITE_P(
    Files, DefaultsFile,
    ::testing::Values(
        FileCase{"NoProfiles", "<defaults><comment/>text</defaults>", "", "4"},
        FileCase{"NotXml", "<defaults>", "error parsing XML file '%s'", "4"},
        FileCase{"Empty", "", "error parsing XML file '%s'", "4"},
        // No entity is expanded and no DTD read: a document with one is refused.
        FileCase{"Entity",
                 "<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><d>" +
                     std::string(kLogSystem) + "&e;</d>",
                 "error parsing XML file '%s'", "4"},
        FileCase{"TooLarge", "<d>" + std::string(1024 * 1024, ' ') + "</d>",
                 "error parsing XML file '%s'", "4"},
        FileCase{"OtherNamesSkipped",
                 "<d><log-profiles version=\"1\" id=\"x\"/><relay-profile id=\"y\"/></d>", "", "4"},
        FileCase{"NewLog", "<d><log-profile version=\"1\" id=\"audit\"/></d>", "", "5"},
        FileCase{"WithoutId",
                 "<d><log-profile version=\"1\" id=\"audit\"/><log-profile version=\"1\"/>"
                 "<log-profile version=\"1\" id=\"late\"/></d>",
                 "<log-profile id=> :invalid xml node, no id found", "5"},
        FileCase{"ReaderRefuses",
                 "<d><log-profile version=\"1\" id=\"audit\"><count>x</count></log-profile></d>",
                 "<log-profile id=audit> :invalid count 'x'", "4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Defaults, MissingFileImportsNothing) {
    std::string error;
    ASSERT_TRUE(processor->Start("", error)) << error;
    // A file that does not exist counts as nothing to import, unlike an empty one, which is a
    // parse error.
    EXPECT_TRUE(processor->CreateDefaults(m_dir.File("none.xml"), error));
    EXPECT_EQ("", error);
}

TEST_F(Defaults, ExistingProfilesAreUpdatedNewOnesCreated) {
    Write(std::string("<defaults>") + kLogSystem +
          "<han-profile version=\"2\" id=\"extra\"><enable>true</enable><ip-port>6000</ip-port>"
          "</han-profile>"
          "<han-profile version=\"2\" id=\"extra\"><ip-port>6001</ip-port></han-profile>"
          "</defaults>");
    std::string error;
    ASSERT_TRUE(processor->Start(defaults, error)) << error;
    // Still 4 rows: "system" was updated in place.
    EXPECT_EQ("4", Count("FROM logprofiles"));
    auto* log = Get<kmb::ccKmbLogProfile>("/pux/kmb/log/system");
    ASSERT_NE(nullptr, log);
    EXPECT_EQ(500, log->GetMaxCount());
    EXPECT_EQ("", log->GetDescription());
    // Get hands over a reference, which the test must give back.
    log->Release();
    // The second element of the same id updates what the first one wrote.
    EXPECT_EQ("2", Count("FROM hanprofiles"));
    auto* han = Get<kmb::ccKmbHanProfile>("/pux/kmb/han/extra");
    ASSERT_NE(nullptr, han);
    // The port goes from 6000 to 6001, while `enable`, which the second element does not mention,
    // keeps the value true from the first.
    EXPECT_EQ(6001, han->GetPort());
    EXPECT_TRUE(han->GetEnable());
    EXPECT_EQ("", han->GetDescription());
    han->Release();
}

TEST_F(Defaults, RelayConfigurationIsUpdatedThroughTheRelaysFolder) {
    Write("<d><cls-profile version=\"1\" id=\"relays_profile\"><relayMgr-config version=\"1\">"
          "<startupSwitchDelayRandomRangeSeconds>30</startupSwitchDelayRandomRangeSeconds>"
          "</relayMgr-config></cls-profile></d>");
    std::string error;
    ASSERT_TRUE(processor->Start(defaults, error)) << error;
    // One row means that the element reached the existing profile and did not add a second one
    // beside it.
    EXPECT_EQ("1", Count("FROM relayprofiles"));
    auto* relays = Get<kmb::ccKmbRelayProfile>("/pux/kmb/cls/relays/relays_profile");
    ASSERT_NE(nullptr, relays);
    EXPECT_EQ("", relays->GetDescription());
    EXPECT_EQ(30, relays->GetRelaisConfig().GetStartupSwitchDelayRandomRangeSeconds());
    relays->Release();
}

TEST_F(Defaults, OnlyANewDatabaseImports) {
    std::string error;
    ASSERT_TRUE(processor->Start("", error)) << error;
    processor->Stop(false);
    Write(std::string("<d>") + kLogSystem + "</d>");
    // The file asks for 500, but the database already exists, so Start must leave it unread and
    // the count stays at 20000.
    ASSERT_TRUE(processor->Start(defaults, error)) << error;
    auto* log = Get<kmb::ccKmbLogProfile>("/pux/kmb/log/system");
    ASSERT_NE(nullptr, log);
    EXPECT_EQ(20000, log->GetMaxCount());
    log->Release();
}

TEST_F(Defaults, FailedImportRemovesTheNewDatabase) {
    Write("<d><log-profile version=\"1\"/></d>");
    // The property names another file; the database that was opened is the one removed.
    const std::string other = m_dir.File("other.sqldb");
    std::ofstream(other) << "keep";
    // Set after the fixture created the processor, which took its file name before.
    fwk::fwkProperties().SetStringForKey("kmb-db-name", other);
    std::string error;
    EXPECT_FALSE(processor->Start(defaults, error));
    // The properties are shared by the whole process, so the key is removed before the next start
    // and later tests. The check above does not end the test on failure, so this line is still
    // reached.
    fwk::fwkProperties().RemoveKey("kmb-db-name");
    EXPECT_EQ("<log-profile id=> :invalid xml node, no id found", error);
    EXPECT_FALSE(processor->IsOpen());
    // Unlike a failed migration, a failed import deletes the file; if it stayed, the next start
    // would find an existing database and skip the import.
    EXPECT_FALSE(fwk::cFile::Exists(processor->GetFileName()));
    EXPECT_TRUE(fwk::cFile::Exists(other));
    // The next start makes the database anew, with the factory data only.
    ASSERT_TRUE(processor->Start("", error)) << error;
    EXPECT_EQ("4", Count("FROM logprofiles"));
}

} // namespace
