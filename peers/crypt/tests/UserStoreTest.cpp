// The stand-in's user file: what survives a restart, a damaged file left alone, and
// the changes of another writer (the user command) taken up.
#include "cUserStore.h"

#include "fwk/cFile.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The first store goes out of scope before the second one loads, so what the second finds can only
// have come from the file.
TEST(UserStore, ReadsBackWhatItStored) {
    fwktest::TempDir dir;
    const fwk::cData cert(std::string("certificate bytes"));
    std::string error;
    {
        cryptd::cUserStore store(dir.File("users"), 1000);
        ASSERT_TRUE(store.Load(error)) << error;
        // The role goes in as "cls" and is expected back as "CLS" below: the store brings role
        // names to upper case.
        ASSERT_TRUE(store.Set("anna", "cls", "pw one", "", cert, error)) << error;
        ASSERT_TRUE(store.Set("bert", "ADMIN", "pw two", "pw two", fwk::cData(), error)) << error;
        // An empty password keeps the one the user has.
        ASSERT_TRUE(store.Set("bert", "EMT", "", "", fwk::cData(), error)) << error;
    }
    // Hashes keep the work factor they were made with.
    cryptd::cUserStore store(dir.File("users"), 2000);
    ASSERT_TRUE(store.Load(error)) << error;
    const cryptd::cUserStore::User* anna = store.Authenticate("anna", "pw one");
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->role, "CLS");
    EXPECT_EQ(store.AuthenticateByCert("anna", cert), anna);
    const cryptd::cUserStore::User* bert = store.Authenticate("bert", "pw two");
    ASSERT_NE(bert, nullptr);
    EXPECT_EQ(bert->role, "EMT");
    EXPECT_EQ(store.Authenticate("bert", "pw one"), nullptr);
    // bert was stored with an empty certificate. Offering an empty one must not count as a match,
    // or having no certificate would be enough to be let in.
    EXPECT_EQ(store.AuthenticateByCert("bert", fwk::cData()), nullptr);
}

// Two stores on one file play two processes. Neither is loaded again after its start, so the later
// checks pass only if a store takes up the file's new content by itself.
TEST(UserStore, TakesUpWhatAnotherWriterStored) {
    fwktest::TempDir dir;
    std::string error;
    cryptd::cUserStore service(dir.File("users"), 1000);
    ASSERT_TRUE(service.Load(error)) << error;
    ASSERT_TRUE(service.Set("anna", "ADMIN", "pw one", "", fwk::cData(), error)) << error;

    cryptd::cUserStore command(dir.File("users"), 1000);
    ASSERT_TRUE(command.Load(error)) << error;
    ASSERT_TRUE(command.Set("bert", "EMT", "pw two", "", fwk::cData(), error)) << error;
    ASSERT_NE(service.Authenticate("bert", "pw two"), nullptr);
    // A change of the service keeps what the other wrote.
    ASSERT_TRUE(service.Set("carl", "CLS", "pw three", "", fwk::cData(), error)) << error;
    // The command loaded the file before carl was added. Its removal of anna must leave carl in
    // the file, which the last of the three checks below shows.
    ASSERT_TRUE(command.Remove("anna", error)) << error;
    EXPECT_EQ(service.Authenticate("anna", "pw one"), nullptr);
    EXPECT_NE(service.Authenticate("bert", "pw two"), nullptr);
    EXPECT_NE(service.Authenticate("carl", "pw three"), nullptr);

    // A file damaged meanwhile lets nobody in and is not overwritten.
    const std::string damaged = "cryptd-users 1\nbroken\n";
    ASSERT_TRUE(fwk::cFile::WriteAtomic(dir.File("users"), damaged.data(), damaged.size(), 0600));
    // This password was accepted a moment ago, so the refusal shows that the store does not fall
    // back on the users it read before the damage.
    EXPECT_EQ(service.Authenticate("bert", "pw two"), nullptr);
    EXPECT_FALSE(service.Set("dora", "CLS", "pw four", "", fwk::cData(), error));
    EXPECT_NE(error.find("is no user"), std::string::npos) << error;
    fwk::cData kept;
    ASSERT_TRUE(fwk::cFile::ReadAll(dir.File("users"), kept));
    EXPECT_EQ(kept.ToByteString(), damaged);
}

TEST(UserStore, RefusesADamagedFileAndLeavesIt) {
    fwktest::TempDir dir;
    const std::string kSalt(32, '0');
    const std::string kHash(64, 'a');
    // A salt of 32 and a hash of 64 hexadecimal digits are well formed, so an entry with both
    // fails for another reason. In order: an empty file, a header with another number, a salt and
    // hash of two digits, an unknown role, a hash of letters that are no hexadecimal digits, a
    // very large work factor, and one user listed twice.
    const std::string damaged[] = {
        "",
        "cryptd-users 2\n",
        "cryptd-users 1\nanna CLS 1000 00 00 -\n",
        "cryptd-users 1\nanna KING 1000 " + kSalt + " " + kHash + " -\n",
        "cryptd-users 1\nanna CLS 1000 " + kSalt + " " + std::string(64, 'g') + " -\n",
        "cryptd-users 1\nanna CLS 999999999 " + kSalt + " " + kHash + " -\n",
        "cryptd-users 1\nanna CLS 1000 " + kSalt + " " + kHash +
            " -\n"
            "anna CLS 1000 " +
            kSalt + " " + kHash + " -\n",
    };
    for (const std::string& text : damaged) {
        ASSERT_TRUE(fwk::cFile::WriteAtomic(dir.File("users"), text.data(), text.size(), 0600));
        cryptd::cUserStore store(dir.File("users"), 1000);
        std::string error;
        EXPECT_FALSE(store.Load(error)) << text;
        // The reason may reach a peer: it names the store, not its file.
        EXPECT_NE(error.find("user store"), std::string::npos) << error;
        EXPECT_EQ(error.find(dir.Path()), std::string::npos) << error;
        fwk::cData kept;
        ASSERT_TRUE(fwk::cFile::ReadAll(dir.File("users"), kept));
        EXPECT_EQ(kept.ToByteString(), text);
    }
}

} // namespace
