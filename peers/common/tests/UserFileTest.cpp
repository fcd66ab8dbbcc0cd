// The users file of the stand-ins that guard requests with a security context.
#include "peers/cUserFile.h"

#include "fwktest/Bytes.h"
#include "fwktest/TempDir.h"
#include "fwktest/TraceCapture.h"
#include "secureio/ccSecurityContext.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A context as it arrives over the bus, where anyone can set the flag.
secureIO::ccSecurityContext* Context(const std::string& user, const std::string& password,
                                     const std::string& role, bool flagSet) {
    // Init() offers no way to set the flag, so the context is built without it, turned into hex,
    // patched there and read back.
    secureIO::ccSecurityContext sent;
    sent.Init(user, password, role);
    // Two hex characters stand for one byte, so replacing the last two changes the flag alone: an
    // end of "00" becomes "01" for a set flag.
    std::string hex = fwktest::HexOf(sent);
    // The flag is the context's last byte.
    hex.replace(hex.size() - 2, 2, flagSet ? "01" : "00");
    // The context is on the heap and goes to the caller, who gives it back with Release().
    auto* context = new secureIO::ccSecurityContext;
    fwk::cSerializeBuffer bytes = fwktest::FromHex(hex);
    EXPECT_TRUE(context->Deserialize(bytes));
    EXPECT_EQ(context->IsAuthenticated(), flagSet);
    return context;
}

// One request and the verdict expected for it. `name` becomes part of the test's name, so it must
// be unique and hold only letters, digits and underscores.
struct UserCase {
    const char* name;
    const char* user;
    const char* password;
    const char* role;
    bool flagSet;
    bool accepted;
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const UserCase& c, std::ostream* out) {
    *out << c.name;
}

class UserFile : public testing::TestWithParam<UserCase> {
protected:
    void SetUp() override {
        // The stream is a temporary: it closes at the end of this statement, so the whole file is
        // on disk before Load() reads it.
        std::ofstream(m_dir.File("users"))
            << "# who may send\n"
            << "alice SERVICE s1 " << peers::cUserFile::Digest("s1", "secret") << "\n"
            << "broken line\n"
            << "bob ADMIN s2 " << peers::cUserFile::Digest("s2", "hunter2") << " # admin\n";
        m_users.Load(m_dir.File("users"));
    }
    fwktest::TempDir m_dir;
    fwktest::TraceCapture m_traces;
    peers::cUserFile m_users;
};

TEST_P(UserFile, LetsInOnlyTheNameRoleAndPasswordOfAUser) {
    const UserCase& c = GetParam();
    secureIO::ccSecurityContext* context = Context(c.user, c.password, c.role, c.flagSet);
    std::string error;
    EXPECT_EQ(m_users.Verify(context, error), c.accepted);
    // One text covers a wrong password, a wrong role and an unknown user, so the answer doesn't
    // tell which part failed.
    EXPECT_EQ(error, c.accepted ? "" : "access denied");
    context->Release();
}

// The case "wrong_password" gives alice the password of bob, so a match with some other user's
// line is not enough.
INSTANTIATE_TEST_SUITE_P(
    Contexts, UserFile,
    testing::Values(UserCase{"first_user", "alice", "secret", "SERVICE", false, true},
                    UserCase{"user_after_a_broken_line", "bob", "hunter2", "ADMIN", false, true},
                    UserCase{"wrong_password", "alice", "hunter2", "SERVICE", false, false},
                    UserCase{"flag_set_wrong_password", "alice", "guess", "SERVICE", true, false},
                    UserCase{"other_role", "alice", "secret", "ADMIN", false, false},
                    UserCase{"unknown_user", "mallory", "secret", "SERVICE", false, false},
                    UserCase{"empty_password", "alice", "", "SERVICE", false, false}),
    [](const testing::TestParamInfo<UserCase>& info) { return info.param.name; });

// A plain TEST_F on the parameterised fixture: it runs once and must not call GetParam().
TEST_F(UserFile, RefusesAMissingContextAndTracesTheLineLeftOut) {
    std::string error;
    EXPECT_FALSE(m_users.Verify(nullptr, error));
    EXPECT_EQ(error, "security context missing");
    // Stops the test here if nothing was traced, as the next line reads entry 0. The comment line
    // counts too, which makes the broken line number 3.
    ASSERT_EQ(m_traces.Entries().size(), 1u);
    EXPECT_EQ(m_traces.Entries()[0].text, "users file line 3 left out");
}

// No file "none" is ever written, so even credentials that are right in the other tests must be
// refused.
TEST(UserFileMissing, LetsNobodyIn) {
    fwktest::TempDir dir;
    peers::cUserFile users;
    users.Load(dir.File("none"));
    secureIO::ccSecurityContext context;
    context.Init("alice", "secret", "SERVICE");
    std::string error;
    EXPECT_FALSE(users.Verify(&context, error));
    EXPECT_EQ(error, "access denied");
}

} // namespace
