// The processor host stand-in's resource database across its starts and stops.
#include "DatabaseHost.h"
#include "fwk/cFile.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSHA_256.h"
#include "fwk/cSerializeBuffer.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "kmb/ccKmbHan.h"
#include "syskit/sysk.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

std::string Hex(const std::string& bytes, const char* digits) {
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte / 16];
        hex += digits[byte % 16];
    }
    return hex;
}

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

// A defaults file with user profiles: the host takes a user with a way to log in
// and refuses the others with its reason (the start then fails).
TEST_F(FlowhostDatabase, DefaultsFileUserProfilesPassTheHostsUserGate) {
    struct Case {
        std::string element;
        bool starts;
    };
    const Case cases[] = {
        {"<role>CONSUMER</role><password algo=\"SHA256\">" + std::string(64, 'a') + "</password>",
         true},
        {"<role>SERVICE</role><cert-auth encoding=\"b64\">MIIB</cert-auth>", true},
        {"<role>CONSUMER</role>", false},
        {"<role>CONSUMER</role><password>ab12</password>", false},
    };
    const std::string defaults = m_root.File("defaults.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        std::ofstream(defaults) << "<d><user-profile version=\"1\" id=\"op\">" << c.element
                                << "</user-profile></d>";
        const int code = RunOnce({"-flowhost.defaults-file", defaults});
        if (c.starts) {
            EXPECT_EQ(0, code);
            EXPECT_NE(std::string::npos, (" " + Ids("userprofiles") + " ").find(" op "));
        } else {
            EXPECT_NE(0, code);
            EXPECT_FALSE(fwk::cFile::Exists(m_database));
        }
        EXPECT_EQ(0, RunOnce({"-flowhost.factory-default", "true"}));
    }
}

// A database of an old release: its rows are written anew in the current byte form
// at start; a row that does not decode or whose digest does not match stops the
// start and stays as it was.
TEST_F(FlowhostDatabase, OldDatabaseRowsAreConvertedAtStart) {
    const std::string keyFile = m_root.File("db.key");
    std::string key;
    for (int i = 1; i <= 32; ++i) {
        key.push_back(static_cast<char>(i));
    }
    std::ofstream(keyFile, std::ios::binary) << key;
    // The key text the processor makes of the key bytes.
    const std::string keyText = Hex(key, "0123456789abcdef");
    auto* han = new kmb::ccKmbHanProfile("old-han");
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(fwk::cObjectFactory::Serialize(*han, buffer));
    han->Release();
    const std::string profile(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
    const std::string profileHex = Hex(profile, "0123456789ABCDEF");

    struct Case {
        int version;
        std::string content;
        const char* tamper; // a statement run on the old database, or null
        bool starts;
    };
    const Case cases[] = {
        {2, profile, nullptr, true},
        {3, profile, nullptr, true},
        {3, "not an object", nullptr, false},
        {3, profile, "UPDATE hanprofiles SET contentsignature = x'00'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::filesystem::create_directories(sysk::GetSystemDir(1));
        ASSERT_TRUE(kmbtest::BuildOldDatabase(m_database, c.version, {c.content}, keyText));
        if (c.tamper != nullptr) {
            sqlite3* db = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_open(m_database.c_str(), &db));
            EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, c.tamper, nullptr, nullptr, nullptr));
            sqlite3_close(db);
        }
        EXPECT_EQ(c.starts, RunOnce({"-flowhost.key-file", keyFile}) == 0);
        EXPECT_EQ(c.starts ? "1" : "0",
                  kmbtest::QueryText(m_database, "SELECT version FROM hanprofiles"));
        if (c.starts) {
            EXPECT_EQ(profileHex,
                      kmbtest::QueryText(m_database, "SELECT hex(content) FROM hanprofiles"));
        }
        ASSERT_TRUE(fwk::cFile::Delete(m_database));
    }
}

// The database holds the system users' password digests: its files are the owner's
// alone, also when an older box left them readable, and no digest is a bare SHA-256.
TEST_F(FlowhostDatabase, PasswordsAtRestAreSaltedAndTheOwnersAlone) {
    const std::vector<std::string> initial{"-kmb.initial-password", "Init-Pass-1",
                                           "-access.hash-iterations", "1000"};
    ASSERT_EQ(0, RunOnce(initial));
    const auto mode = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
    };
    EXPECT_EQ(0600u, mode(m_database));
    for (const char* suffix : {"-wal", "-shm"}) {
        if (fwk::cFile::Exists(m_database + suffix)) {
            EXPECT_EQ(0600u, mode(m_database + suffix)) << suffix;
        }
    }
    fwk::cData digest;
    ASSERT_TRUE(fwk::cSHA_256().GetHash(fwk::cData(std::string("Init-Pass-1")), digest));
    const std::string sha = Hex(digest.ToByteString(), "0123456789ABCDEF");
    const std::string users = kmbtest::QueryText(m_database, "SELECT count(*) FROM puxuserprofiles");
    EXPECT_NE("0", users);
    EXPECT_EQ("0", kmbtest::QueryText(m_database, "SELECT count(*) FROM puxuserprofiles WHERE "
                                                  "instr(content, x'" + sha + "') > 0"));
    EXPECT_EQ(users, kmbtest::QueryText(m_database,
                                        "SELECT count(*) FROM puxuserprofiles WHERE "
                                      "instr(content, CAST('pbkdf2-sha256:' AS BLOB)) > 0"));

    ASSERT_EQ(0, ::chmod(m_database.c_str(), 0644));
    ASSERT_EQ(0, RunOnce(initial));
    EXPECT_EQ(0600u, mode(m_database));
}

} // namespace
