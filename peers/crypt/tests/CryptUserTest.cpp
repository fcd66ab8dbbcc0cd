// The user command: what it refuses, and a stored user the crypto service lets in.
#include "ClientHost.h"

#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"
#include "peertest/CryptPeer.h"
#include "secureio/ccSecurityContext.h"

#include <gtest/gtest.h>

namespace {

// One way to call the user command wrongly. `name` becomes the suffix of the test's name, so it
// must be unique and hold nothing but letters, digits and underscores; `message` is searched for
// as a part of the output.
struct RefusedCase {
    const char* name;
    const char* user;
    const char* role;
    const char* password;
    const char* repeated;
    const char* message;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class CryptUserRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(CryptUserRefuses, AndStoresNothing) {
    fwktest::TempDir root;
    std::string output;
    EXPECT_EQ(peertest::AddUser(root.Path(), GetParam().user, GetParam().role, GetParam().password,
                                GetParam().repeated, output),
              1);
    EXPECT_NE(output.find(GetParam().message), std::string::npos) << output;
    // The root is new for this case, so a user file found here could only come from the refused
    // call.
    EXPECT_FALSE(fwk::cFile::Exists(root.File("keys/crypt-users")));
}

// Each row has one thing wrong. In "no_password" the two entries are equal, so it gets past the
// comparison and fails for being empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CryptUserRefuses,
    testing::Values(
        RefusedCase{"mismatch", "anna", "ADMIN", "one", "two", "cryptuser: passwords do not match"},
        RefusedCase{"no_password", "anna", "ADMIN", "", "", "cryptuser: password missing"},
        RefusedCase{"unknown_role", "anna", "KING", "pw", "pw", "cryptuser: unknown role KING"},
        RefusedCase{"bad_name", "an na", "ADMIN", "pw", "pw", "cryptuser: invalid user name"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(CryptUser, AUserItStoresIsLetInByTheRunningService) {
    fwktest::TempDir root;
    peertest::CryptPeer crypt(root.Path());
    std::string output;
    // The user is stored after `crypt` was constructed on the same root, so the login below
    // depends on the service finding an entry added later.
    ASSERT_EQ(peertest::AddUser(root.Path(), "anna", "service", "s3cret", "s3cret", output), 0)
        << output;
    EXPECT_NE(output.find("cryptuser: anna stored with the role service"), std::string::npos)
        << output;

    fwk::fwkProperties().SetStringForKey("crypt.sap", crypt.Sap());
    {
        // The inner block ends the host's life before the address it connected with is removed
        // from the process-wide properties.
        cryptClient::cClientHost host;
        ASSERT_TRUE(host.Connect());
        secureIO::ccSecurityContext* context = nullptr;
        std::string error;
        ASSERT_TRUE(host.client.CreateSignedSecurityContextSync("anna", "s3cret", "SERVICE",
                                                                &context, error))
            << error;
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(context->IsAuthenticated());
        context->Release();
        // A changed password replaces the old one.
        ASSERT_EQ(peertest::AddUser(root.Path(), "anna", "SERVICE", "n3w", "n3w", output), 0)
            << output;
        // Null for the context: here just the verdict counts, and there is nothing to release.
        EXPECT_FALSE(host.client.CreateSignedSecurityContextSync("anna", "s3cret", "SERVICE",
                                                                 nullptr, error));
        EXPECT_TRUE(
            host.client.CreateSignedSecurityContextSync("anna", "n3w", "SERVICE", nullptr, error))
            << error;
    }
    fwk::fwkProperties().RemoveKey("crypt.sap");
}

} // namespace
