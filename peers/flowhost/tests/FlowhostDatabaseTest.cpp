// The processor host stand-in's resource database across its starts and stops.
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "syskit/sysk.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

class FlowhostDatabase : public ::testing::Test {
protected:
    FlowhostDatabase() {
        fwk::fwkProperties().SetStringForKey("sysk.root", m_root.Path());
        m_database = sysk::GetSystemDir(1) + "/kmb.sqldb";
    }

    // Runs flowhost until its access point is up, then ends it with SIGTERM; its exit
    // code, or what it ended with when its access point never came up.
    int RunOnce(const std::vector<std::string>& more = {}) {
        const unsigned short port = fwktest::FreePort();
        std::vector<std::string> arguments{
            "-sysk.root",        m_root.Path(),
            "-kmbprocessor.sap", "127.0.0.1:" + std::to_string(port),
            "-scm.sap",          "127.0.0.1:" + std::to_string(fwktest::FreePort())};
        arguments.insert(arguments.end(), more.begin(), more.end());
        fwktest::ChildProcess flowhost(fwktest::BinDir() + "/flowhost", arguments);
        if (!fwktest::WaitForPort(port, 10000)) {
            return flowhost.Wait(10000);
        }
        return flowhost.Stop(SIGTERM, 10000);
    }
    // An access point where nothing answers, so no other service is reached.
    static std::string Sap() { return "127.0.0.1:" + std::to_string(fwktest::FreePort()); }
    // The object ids of a table of the database, in row order.
    std::string Ids(const std::string& table) {
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        std::string ids;
        if (sqlite3_open_v2(m_database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, ("SELECT objectid FROM " + table).c_str(), -1, &stmt, nullptr) ==
                SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                ids += std::string(ids.empty() ? "" : " ") +
                       reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
        return ids;
    }

    fwktest::TempDir m_root;
    std::string m_database;
};

TEST_F(FlowhostDatabase, StopKeepsTheDatabaseUnlessFactoryDefaultIsAsked) {
    EXPECT_EQ(0, RunOnce());
    EXPECT_TRUE(fwk::cFile::Exists(m_database));
    EXPECT_EQ(0, RunOnce({"-flowhost.factory-default", "true"}));
    EXPECT_FALSE(fwk::cFile::Exists(m_database));
    EXPECT_FALSE(fwk::cFile::Exists(m_database + "-wal"));
}

TEST_F(FlowhostDatabase, NewDatabaseTakesTheDefaultsFile) {
    const std::string defaults = m_root.File("defaults.xml");
    // The relay configuration is the one profile whose gate this host opens.
    std::ofstream(defaults) << "<d><cls-profile version=\"1\" id=\"relays_profile\"/></d>";
    EXPECT_EQ(0, RunOnce({"-flowhost.defaults-file", defaults}));
    EXPECT_EQ("relays_profile", Ids("relayprofiles"));

    // A defaults file that does not import stops the start and leaves no database.
    EXPECT_EQ(0, RunOnce({"-flowhost.factory-default", "true"}));
    std::ofstream(defaults) << "<d><log-profile version=\"1\"/></d>";
    EXPECT_NE(0, RunOnce({"-flowhost.defaults-file", defaults}));
    EXPECT_FALSE(fwk::cFile::Exists(m_database));
}

} // namespace
