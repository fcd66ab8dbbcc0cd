// An end of the process at any moment of a migration, of a database's creation or of
// its defaults import leaves a database that opens at a version it passes through,
// never half a step.
#include "DatabaseHost.h"

#include "fwk/cPropertyList.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "syskit/sysk.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using kmbtest::QueryText;

class DatabaseKill : public ::testing::Test {
protected:
    DatabaseKill() {
        fwk::fwkProperties().SetStringForKey("sysk.root", m_dir.Path());
        m_file = sysk::GetSystemDir(1) + "/kmb.sqldb";
    }

    // Starts the processor in a process of its own and ends it with SIGKILL after
    // `ms` milliseconds, unless it ended before; true when it had started.
    bool RunAndKill(int ms, const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{"-sysk.root", m_dir.Path(), "-peer.convert-us", "300"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        fwktest::ChildProcess peer(fwktest::BinDir() + "/kmb_db_peer", arguments);
        peer.Wait(ms);
        peer.Stop(SIGKILL, 5000);
        return peer.Output().find("started") != std::string::npos;
    }
    int Version() { return std::stoi("0" + QueryText(m_file, "PRAGMA user_version")); }
    std::string Count(const std::string& statement) {
        return QueryText(m_file, "SELECT COUNT(*) " + statement);
    }

    fwktest::TempDir m_dir;
    std::string m_file;
};

TEST_F(DatabaseKill, MigrationCutAnywhereResumes) {
    // Rows enough for a migration of some 200 batches.
    std::vector<std::string> rows;
    for (int i = 0; i < 600; ++i) {
        rows.push_back("row" + std::to_string(i));
    }
    ASSERT_TRUE(kmbtest::BuildOldDatabase(m_file, 2, rows));
    int last = 2;
    for (int ms : {5, 30, 60, 90, 120, 150}) {
        RunAndKill(ms);
        ASSERT_EQ("ok", QueryText(m_file, "PRAGMA integrity_check")) << ms;
        const int version = Version();
        EXPECT_GE(version, last) << ms;
        last = version;
        // Before the version column exists no row is converted; once the version
        // passed the conversion every row is.
        if (version >= 4) {
            EXPECT_EQ("0", Count("FROM hanprofiles WHERE version = 0")) << ms;
        }
        if (version >= 3) {
            EXPECT_EQ("0", Count("FROM hanprofiles WHERE CAST(content AS TEXT) LIKE 'new:new:%'"))
                << ms;
        }
    }
    // Uncut, the whole migration: a few seconds under a sanitizer on a busy machine.
    ASSERT_TRUE(RunAndKill(60000));
    EXPECT_EQ(9, Version());
    EXPECT_EQ(
        "600",
        Count("FROM hanprofiles WHERE version = 1 AND CAST(content AS TEXT) LIKE 'new:row%'"));
}

TEST_F(DatabaseKill, CreationAndImportCutAnywhereLeaveNothingOrAll) {
    // A defaults file long enough for the import to be cut too.
    const std::string defaults = m_dir.File("defaults.xml");
    {
        std::ofstream out(defaults);
        out << "<defaults>";
        for (int i = 0; i < 300; ++i) {
            out << "<log-profile version=\"1\" id=\"log" << i << "\"/>";
        }
        out << "</defaults>";
    }
    for (int ms : {2, 10, 20, 40, 60, 90, 120, 160}) {
        const bool started = RunAndKill(ms, {"-peer.defaults", defaults});
        const int version = Version();
        EXPECT_TRUE(version == 0 || version == 9) << ms << " " << version;
        if (version == 0) {
            // No file, or one without a table of the schema.
            EXPECT_EQ("",
                      Count("FROM sqlite_master WHERE name = 'hanprofiles' HAVING COUNT(*) > 0"))
                << ms;
        } else {
            EXPECT_EQ("304", Count("FROM logprofiles")) << ms;
        }
        if (started) {
            EXPECT_EQ(9, version);
        }
        std::remove(m_file.c_str());
        std::remove((m_file + "-wal").c_str());
        std::remove((m_file + "-shm").c_str());
    }
}

} // namespace
