// The processor host stand-in's resource database across its starts and stops.
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "syskit/sysk.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

class FlowhostDatabase : public ::testing::Test {
protected:
    FlowhostDatabase() {
        fwk::fwkProperties().SetStringForKey("sysk.root", m_root.Path());
        m_database = sysk::GetSystemDir(1) + "/kmb.sqldb";
    }

    // Runs flowhost until its access point is up, then ends it with SIGTERM; its exit code.
    int RunOnce(const std::vector<std::string>& more = {}) {
        const unsigned short port = fwktest::FreePort();
        std::vector<std::string> arguments{
            "-sysk.root",        m_root.Path(),
            "-kmbprocessor.sap", "127.0.0.1:" + std::to_string(port),
            "-scm.sap",          "127.0.0.1:" + std::to_string(fwktest::FreePort())};
        arguments.insert(arguments.end(), more.begin(), more.end());
        fwktest::ChildProcess flowhost(fwktest::BinDir() + "/flowhost", arguments);
        EXPECT_TRUE(fwktest::WaitForPort(port, 10000));
        return flowhost.Stop(SIGTERM, 10000);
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

} // namespace
