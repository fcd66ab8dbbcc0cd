// The access store: roles and users survive a reopening, passwords only as hashes,
// and what a peer cannot do to the file.
#include "cAccessStore.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwktest/Bytes.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

using keyward::cAccessStore;

namespace {

// Far below the program's default of 100000, to keep the tests quick. Making and verifying use the
// same value.
constexpr int kIterations = 1000;

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
fwk::cPasswordHash HashOf(const std::string& password) {
    fwk::cPasswordHash hash;
    EXPECT_TRUE(fwk::cPasswordHash::Make(password, kIterations, hash));
    return hash;
}

class AccessStore : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here keeps the test body from running on a store that is not open.
        ASSERT_TRUE(m_store.Open(Path(), error)) << error;
    }
    std::string Path() const { return m_dir.File("access.sqldb"); }
    std::string FileBytes() const {
        fwk::cData bytes;
        EXPECT_TRUE(fwk::cFile::ReadAll(Path(), bytes));
        return bytes.ToByteString();
    }

    // Declared before the store, so it is destroyed after it: the database is closed before its
    // folder goes.
    fwktest::TempDir m_dir;
    cAccessStore m_store;
};

TEST_F(AccessStore, RolesAreKeptAcrossAReopening) {
    accessIO::Role role("EMT", true);
    role.SetPriority(3);
    role.SetUserRight(accessIO::Relay_GetStatus_Allowed, accessIO::Granted, accessIO::Exclusive);
    std::string error;
    ASSERT_TRUE(m_store.PutRole(role, error)) << error;
    role.SetPriority(4);
    // Same name, new priority: this must replace the row. The comparison below would fail if
    // priority 3 had been kept.
    ASSERT_TRUE(m_store.PutRole(role, error)) << error;

    // A second store on the same file, so what it finds must come from the file and not from the
    // first object's memory.
    cAccessStore reopened;
    ASSERT_TRUE(reopened.Open(Path(), error)) << error;
    accessIO::Role read;
    ASSERT_TRUE(reopened.FindRole("EMT", read));
    // Comparing the serialised bytes covers the whole record, rights included, not just the fields
    // set here.
    EXPECT_EQ(fwktest::HexOf(read), fwktest::HexOf(role));
    // Names are case-sensitive.
    EXPECT_FALSE(reopened.FindRole("emt", read));

    EXPECT_TRUE(reopened.RemoveRole("EMT", error));
    EXPECT_FALSE(reopened.RemoveRole("EMT", error));
    EXPECT_EQ(error, "unknown role");
    EXPECT_FALSE(reopened.FindRole("EMT", read));

    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AccessStore, UsersKeepAHashInPlaceOfThePassword) {
    accessIO::User user("anna");
    user.SetFullUserName("Anna Berg");
    user.SetRoleName("ADMIN");
    user.SetPassword("Geheim-1234");
    user.SetUserRight(accessIO::Relay_Switch_Allowed, accessIO::Granted);
    std::string error;
    // Has to run before the first successful PutUser: once a user exists, a null hash is accepted.
    EXPECT_FALSE(m_store.PutUser(user, nullptr, error));
    EXPECT_EQ(error, "password missing");
    const fwk::cPasswordHash hash = HashOf("Geheim-1234");
    ASSERT_TRUE(m_store.PutUser(user, &hash, error)) << error;

    accessIO::User read;
    fwk::cPasswordHash readHash;
    ASSERT_TRUE(m_store.FindUser("anna", read, &readHash));
    EXPECT_EQ(read.GetFullUserName(), "Anna Berg");
    EXPECT_EQ(read.GetPassword(), "");
    EXPECT_TRUE(read.GetPasswordDigest().Empty());
    EXPECT_EQ(read.ToString("SI"), user.ToString("SI"));
    EXPECT_TRUE(fwk::cPasswordHash::Verify(&readHash, "Geheim-1234", kIterations));

    // A change without a password keeps the hash.
    user.SetCompanyName("Stadtwerk");
    // The record still carries its password here; it is the null pointer that makes the store keep
    // the old hash.
    ASSERT_TRUE(m_store.PutUser(user, nullptr, error)) << error;
    ASSERT_TRUE(m_store.FindUser("anna", read, &readHash));
    EXPECT_EQ(read.GetCompanyName(), "Stadtwerk");
    EXPECT_TRUE(fwk::cPasswordHash::Verify(&readHash, "Geheim-1234", kIterations));

    // Neither the password nor its plain digest is in the file.
    const std::string file = FileBytes();
    EXPECT_EQ(file.find("Geheim-1234"), std::string::npos);
    // SetPassword gave this object a digest, so there is something to look for. An empty one would
    // be found at position 0 and fail the test.
    EXPECT_EQ(file.find(user.GetPasswordDigest().ToByteString()), std::string::npos);

    EXPECT_TRUE(m_store.RemoveUser("anna", error));
    EXPECT_FALSE(m_store.RemoveUser("anna", error));
    EXPECT_EQ(error, "unknown user");
}

TEST_F(AccessStore, NamesAreDataNeverSql) {
    // Pasted into a quoted SQL literal, this name would end it and drop the table. The plain-name
    // check sits in the service, so the store has to cope with such a name itself.
    accessIO::Role role("x'); DROP TABLE roles; --", false);
    std::string error;
    ASSERT_TRUE(m_store.PutRole(role, error)) << error;
    accessIO::Role read;
    EXPECT_TRUE(m_store.FindRole(role.GetRoleName(), read));
    EXPECT_EQ(read.GetRoleName(), role.GetRoleName());
}

TEST_F(AccessStore, CountsAreBounded) {
    std::string error;
    for (long long i = 0; i < cAccessStore::kMaxRoles; ++i) {
        // Stores r0 to r63, which fills the table exactly to its limit of 64; the next new name is
        // the 65th.
        ASSERT_TRUE(m_store.PutRole(accessIO::Role("r" + std::to_string(i), false), error));
    }
    EXPECT_FALSE(m_store.PutRole(accessIO::Role("one-more", false), error));
    EXPECT_EQ(error, "too many roles");
    // A role already there may still change.
    EXPECT_TRUE(m_store.PutRole(accessIO::Role("r0", true), error)) << error;
}

TEST_F(AccessStore, UnreadableRowsAreNotFound) {
    std::string error;
    const fwk::cPasswordHash hash = HashOf("pw");
    ASSERT_TRUE(m_store.PutUser(accessIO::User("anna"), &hash, error));
    ASSERT_TRUE(m_store.PutRole(accessIO::Role("EMT", false), error));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    // Damages the rows through a connection of its own: the salt shrinks to one byte and the role
    // record to two.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE users SET salt = x'00'; UPDATE roles SET record = x'0100'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    accessIO::User user;
    // The row is still there, but one that cannot be read counts as an unknown user instead of
    // giving back a half-filled record.
    EXPECT_FALSE(m_store.FindUser("anna", user));
    accessIO::Role role;
    EXPECT_FALSE(m_store.FindRole("EMT", role));
}

} // namespace
