// The access service stand-in as a process: every request of the access client, sync
// and async, over the bus; the right check; what it keeps across a restart; a client
// of another name is not served.
#include "accessio/RoleAddChangeRequest.h"
#include "accessio/RoleAddChangeResponse.h"
#include "accessio/RoleDeleteRequest.h"
#include "accessio/RoleDeleteResponse.h"
#include "accessio/RoleValidateRequest.h"
#include "accessio/RoleValidateResponse.h"
#include "accessio/UserAddChangeRequest.h"
#include "accessio/UserAddChangeResponse.h"
#include "accessio/UserDeleteRequest.h"
#include "accessio/UserDeleteResponse.h"
#include "accessio/UserInfoRequest.h"
#include "accessio/UserInfoResponse.h"
#include "accessio/UserValidatePasswordRequest.h"
#include "accessio/UserValidatePasswordResponse.h"
#include "accessio/UserValidateRequest.h"
#include "accessio/UserValidateResponse.h"
#include "accessio/userClient.h"
#include "mocks/MockUserClientProtocol.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>

using namespace accessIO;
using testing::_;
using testing::NotNull;

namespace {

// Both the service that the client runs on and the mock that receives its callbacks. NiceMock
// keeps callbacks without an expectation from printing warnings.
class cOwner : public fwk::cService, public testing::NiceMock<userClient::MockUserClientProtocol> {
public:
    // Runs after the member below is built, so the client exists by the time it gets its protocol.
    cOwner() { client.SetProtocol(this); }
    userClient::cUserClient client{this};
};

User Anna() {
    User user("anna");
    user.SetFullUserName("Anna Berg");
    user.SetRoleName("EMT");
    user.SetPassword("Anna-Pass-1");
    // Her own right differs from the one her role grants, so a test can tell which of the two was
    // looked at.
    user.SetUserRight(Relay_SetConfig_Allowed, Granted);
    return user;
}

// Grants switching, which Anna's own record lacks.
Role Emt() {
    Role role("EMT", true);
    role.SetUserRight(Relay_Switch_Allowed, Granted, NotExclusive);
    return role;
}

// Runs the real program as a child process, with its own database and ports for each test, and
// talks to it through an access client in this process.
class Keyward : public testing::Test {
protected:
    void SetUp() override {
        Start();
        // The properties are set before the client is created and started, so that it finds the
        // child's port. The short reconnect time keeps the restart test quick.
        fwk::fwkProperties().SetStringForKey("keyward.sap", "127.0.0.1:" + std::to_string(m_port));
        fwk::fwkProperties().SetStringForKey("bus.reconnect-ms", "50");
        m_owner = std::make_unique<cOwner>();
        Connect();
    }
    void TearDown() override {
        // The client goes before its properties do. These belong to the whole process and would
        // otherwise carry over into the next test.
        m_owner.reset();
        fwk::fwkProperties().RemoveKey("keyward.sap");
        fwk::fwkProperties().RemoveKey("bus.reconnect-ms");
    }
    // Also used for the restart: port and database path stay the same, so a second child finds
    // what the first one stored.
    void Start() {
        m_keyward = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/keyward",
            std::vector<std::string>{"-keyward.sap", "127.0.0.1:" + std::to_string(m_port),
                                     "-keyward.db", m_dir.File("access.sqldb"),
                                     "-keyward.hash-iterations", "1000", "-sysk.root", m_dir.Path(),
                                     "-scm.sap", "127.0.0.1:" + std::to_string(m_scmPort),
                                     "-trace.levels", "1"});
        // Waiting for the port keeps the client from starting before the child listens.
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
    }
    void Connect() {
        bool connected = false;
        // Set before Start so that the callback cannot come before its expectation.
        EXPECT_CALL(*m_owner, OnConnect(&m_owner->client)).WillOnce([&] { connected = true; });
        m_owner->client.Start();
        ASSERT_TRUE(fwktest::RunUntil(
            {m_owner.get()}, [&] { return connected; }, 10000));
    }
    userClient::cUserClient& Client() { return m_owner->client; }

    // Sync helpers: the verdict, with the reason in `reason`.
    bool AddRole(const Role& role, std::string& reason) {
        // The request is made with new and not deleted after sending, as in the other helpers,
        // while the response stays on the stack.
        auto* request = new ccRoleAddChangeRequest();
        request->SetRole(role);
        ccRoleAddChangeResponse response;
        // Two results are kept apart: this one says that the exchange itself worked, the returned
        // value is the service's verdict.
        EXPECT_TRUE(Client().SendRoleAddChangeRequestSync(request, response));
        reason = response.GetReason();
        return response.GetResponseValue();
    }
    bool AddUser(const User& user, std::string& reason) {
        auto* request = new ccUserAddChangeRequest();
        request->SetUser(user);
        request->SetRequestUser(fwk::s_string("admin"));
        ccUserAddChangeResponse response;
        EXPECT_TRUE(Client().SendUserAddChangeRequestSync(request, response));
        reason = response.GetReason();
        return response.GetResponseValue();
    }
    bool CheckPassword(const std::string& user, const std::string& password) {
        auto* request = new ccUserValidatePasswordRequest();
        request->SetUser(user);
        request->SetPassword(password);
        ccUserValidatePasswordResponse response;
        EXPECT_TRUE(Client().SendUserValidatePasswordRequestSync(request, response));
        // Checked on every refusal, so an unknown name and a wrong password must give the same
        // reason wherever a test calls this.
        if (!response.GetResponseValue()) {
            EXPECT_EQ(response.GetReason(), "wrong user name or password");
        }
        return response.GetResponseValue();
    }
    bool Info(const std::string& name, User& user) {
        auto* request = new ccUserInfoRequest();
        request->setUserName(name);
        ccUserInfoResponse response;
        EXPECT_TRUE(Client().SendUserInfoRequestSync(request, response));
        // Overwrites `user` even when the user does not exist, so the returned flag has to be
        // looked at first.
        user = response.getUser();
        return response.getUserExists();
    }

    // Declared first and so destroyed last, after the child process object that uses the database
    // in it.
    fwktest::TempDir m_dir;
    unsigned short m_port = fwktest::FreePort();
    unsigned short m_scmPort = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_keyward;
    std::unique_ptr<cOwner> m_owner;
};

TEST_F(Keyward, KeepsRolesAndUsersAndChecksPasswordsSync) {
    std::string reason;
    ASSERT_TRUE(AddRole(Emt(), reason)) << reason;
    // The space makes this no plain name, so the store is never asked.
    EXPECT_FALSE(AddRole(Role("bad name", false), reason));
    EXPECT_EQ(reason, "invalid role name");
    ASSERT_TRUE(AddUser(Anna(), reason)) << reason;

    User read;
    ASSERT_TRUE(Info("anna", read));
    // The stored record is compared with a freshly built one, so no field in this text may have
    // been lost on the way through the bus and the file.
    EXPECT_EQ(read.ToString("SI"), Anna().ToString("SI"));
    // The service gives back neither the password nor its digest.
    EXPECT_EQ(read.GetPassword(), "");
    // The client can check a password locally against a record's digest; with the digest removed
    // even the right password fails.
    EXPECT_FALSE(read.ValidatePassword("Anna-Pass-1"));
    EXPECT_FALSE(Info("nobody", read));

    EXPECT_TRUE(CheckPassword("anna", "Anna-Pass-1"));
    // Differs from the right password only in the case of its first letter.
    EXPECT_FALSE(CheckPassword("anna", "anna-pass-1"));
    EXPECT_FALSE(CheckPassword("nobody", "Anna-Pass-1"));

    // A change without a password keeps it; a new one replaces it.
    User changed = Anna();
    // Empty means unchanged, so the old password has to work after this call although the record
    // itself is replaced.
    changed.SetPassword("");
    changed.SetCompanyName("Stadtwerk");
    ASSERT_TRUE(AddUser(changed, reason)) << reason;
    EXPECT_TRUE(CheckPassword("anna", "Anna-Pass-1"));
    changed.SetPassword("Other-2");
    ASSERT_TRUE(AddUser(changed, reason)) << reason;
    EXPECT_FALSE(CheckPassword("anna", "Anna-Pass-1"));
    EXPECT_TRUE(CheckPassword("anna", "Other-2"));

    User nameless;
    // With a password given, the missing name is the only thing left to refuse.
    nameless.SetPassword("x");
    EXPECT_FALSE(AddUser(nameless, reason));
    EXPECT_EQ(reason, "invalid user name");
    User newcomer("bert");
    EXPECT_FALSE(AddUser(newcomer, reason));
    EXPECT_EQ(reason, "password missing");
    // One byte over the limit of 1024. The user is still unknown, but the length is checked before
    // the store is asked.
    newcomer.SetPassword(std::string(1025, 'p'));
    EXPECT_FALSE(AddUser(newcomer, reason));
    EXPECT_EQ(reason, "password too long");

    auto* validateRole = new ccRoleValidateRequest();
    validateRole->SetRole(Emt());
    ccRoleValidateResponse roleValid;
    ASSERT_TRUE(Client().SendRoleValidateRequestSync(validateRole, roleValid));
    EXPECT_TRUE(roleValid.GetResponseValue());
    auto* validateUser = new ccUserValidateRequest();
    // Fails on the space in the name. Nothing is stored by a validate request.
    validateUser->SetUser(User("a b"));
    ccUserValidateResponse userValid;
    ASSERT_TRUE(Client().SendUserValidateRequestSync(validateUser, userValid));
    EXPECT_FALSE(userValid.GetResponseValue());
    EXPECT_EQ(userValid.GetReason(), "invalid user name");

    auto* deleteUser = new ccUserDeleteRequest();
    deleteUser->SetUserName("anna");
    ccUserDeleteResponse userDeleted;
    ASSERT_TRUE(Client().SendUserDeleteRequestSync(deleteUser, userDeleted));
    EXPECT_TRUE(userDeleted.GetResponseValue());
    EXPECT_FALSE(Info("anna", read));
    auto* deleteRole = new ccRoleDeleteRequest();
    // This role was never added, so the deletion has to be refused with a reason and not pass
    // silently.
    deleteRole->SetRoleName("CLS");
    ccRoleDeleteResponse roleDeleted;
    ASSERT_TRUE(Client().SendRoleDeleteRequestSync(deleteRole, roleDeleted));
    EXPECT_FALSE(roleDeleted.GetResponseValue());
    EXPECT_EQ(roleDeleted.GetReason(), "unknown role");

    // Nothing of the passwords reached the file.
    fwk::cData file;
    // SQLite can leave the bytes of changed or deleted rows in the file, so searching it after the
    // deletion also covers what earlier rows left behind.
    ASSERT_TRUE(fwk::cFile::ReadAll(m_dir.File("access.sqldb"), file));
    EXPECT_EQ(file.ToByteString().find("Other-2"), std::string::npos);
    EXPECT_EQ(file.ToByteString().find("Anna-Pass-1"), std::string::npos);
}

TEST_F(Keyward, CheckUserRightLooksAtTheUsersOwnRights) {
    std::string reason;
    ASSERT_TRUE(AddRole(Emt(), reason)) << reason;
    ASSERT_TRUE(AddUser(Anna(), reason)) << reason;
    // Starts as Granted, so the NotGranted expected below must really have been written by the
    // call.
    UserRightRightEnum granted = Granted;
    std::string error;
    // The role grants switching, the user's own right does not.
    ASSERT_TRUE(Client().CheckUserRight(fwk::s_uuid::Create(), "anna", Relay_Switch_Allowed,
                                        granted, error));
    // The call itself succeeds: a right that is not granted is an answer, not an error, and leaves
    // `error` empty.
    EXPECT_EQ(granted, NotGranted);
    EXPECT_EQ(error, "");
    ASSERT_TRUE(Client().CheckUserRight(fwk::s_uuid::Create(), "anna", Relay_SetConfig_Allowed,
                                        granted, error));
    EXPECT_EQ(granted, Granted);
    // False means that no answer could be given.
    EXPECT_FALSE(Client().CheckUserRight(fwk::s_uuid::Create(), "otto", Relay_Switch_Allowed,
                                         granted, error));
    EXPECT_EQ(error, "User otto does not exist.");
    // Still the value of the check before: an unknown user leaves `granted` untouched, so a caller
    // must test the return value before using it.
    EXPECT_EQ(granted, Granted);
}

TEST_F(Keyward, AsyncAnswersComeWithTheirTidsAndSurviveARestart) {
    const fwk::s_uuid add = fwk::s_uuid::Create();
    const fwk::s_uuid check = fwk::s_uuid::Create();
    const fwk::s_uuid empty = fwk::s_uuid::Create();
    int answers = 0;
    // Each expectation is tied to one tid, so an answer that came back under another request's tid
    // would not count.
    EXPECT_CALL(*m_owner, OnUserAddChangeResponse(_, add, NotNull()))
        .WillOnce([&](auto, auto, ccUserAddChangeResponse* response) {
            EXPECT_TRUE(response->GetResponseValue()) << response->GetReason();
            ++answers;
        });
    EXPECT_CALL(*m_owner, OnUserValidatePasswordResponse(_, check, NotNull()))
        .WillOnce([&](auto, auto, ccUserValidatePasswordResponse* response) {
            EXPECT_TRUE(response->GetResponseValue());
            ++answers;
        });
    // A request sent as null reaches the service without an object and is still answered, under
    // its own tid.
    EXPECT_CALL(*m_owner, OnRoleAddChangeResponse(_, empty, NotNull()))
        .WillOnce([&](auto, auto, ccRoleAddChangeResponse* response) {
            EXPECT_FALSE(response->GetResponseValue());
            EXPECT_EQ(response->GetReason(), "invalid request");
            ++answers;
        });
    auto* request = new ccUserAddChangeRequest();
    request->SetUser(Anna());
    ASSERT_TRUE(Client().SendUserAddChangeRequestAsync(add, request));
    auto* password = new ccUserValidatePasswordRequest();
    password->SetUser("anna");
    password->SetPassword("Anna-Pass-1");
    // Sent without waiting for the user to be stored. It can succeed only if the service handles
    // the requests in the order they were sent.
    ASSERT_TRUE(Client().SendUserValidatePasswordRequestAsync(check, password));
    ASSERT_TRUE(Client().SendRoleAddChangeRequestAsync(empty, nullptr));
    ASSERT_TRUE(fwktest::RunUntil(
        {m_owner.get()}, [&] { return answers == 3; }, 10000));

    // SIGTERM has to end the service in an orderly way: its exit code is the result of Run, and a
    // failed start would give 1.
    EXPECT_EQ(m_keyward->Stop(SIGTERM, 5000), 0);
    bool closed = false;
    EXPECT_CALL(*m_owner, OnClose(_)).WillOnce([&] { closed = true; });
    // The close must be seen before the new child starts, so that the next OnConnect belongs to
    // the new connection.
    ASSERT_TRUE(fwktest::RunUntil(
        {m_owner.get()}, [&] { return closed; }, 10000));
    bool again = false;
    // The expectation set in Connect is used up by now; gmock tries the newest one first, so this
    // one takes the second connect. The client is not started again: it reconnects by itself.
    EXPECT_CALL(*m_owner, OnConnect(_)).WillOnce([&] { again = true; });
    Start();
    ASSERT_TRUE(fwktest::RunUntil(
        {m_owner.get()}, [&] { return again; }, 10000));
    // The new process has nothing but the file to go by, so this shows that the hash was kept
    // there.
    EXPECT_TRUE(CheckPassword("anna", "Anna-Pass-1"));
}

TEST_F(Keyward, ServesNoClientOfAnotherName) {
    fwk::cService others;
    // Runs on a service of its own and differs from the access client in its name, which is what
    // the service goes by.
    fwktest::RecordingClient stranger(&others, "kmbClient", m_port);
    stranger.Start();
    // Connecting works for the stranger too; it is the request that is refused.
    ASSERT_TRUE(fwktest::RunUntil(
        {&others}, [&] { return stranger.Find("TEST::ON-CONNECT") != nullptr; }, 10000));
    // Built by hand, because the stranger is a plain recording client without the typed send
    // methods.
    fwk::cMsg request(msgName_UserInfoRequest);
    request.SetTid(fwk::s_uuid::Create());
    auto* info = new ccUserInfoRequest();
    info->setUserName("anna");
    request.AssignObject(info);
    ASSERT_GT(stranger.Send(request), 0);
    // The access client's own request, sent after, is answered; the stranger's is not.
    User user;
    // Anna was never stored, so false is the right answer. What counts is that Info got a response
    // at all, which shows the service is still serving.
    EXPECT_FALSE(Info("anna", user));
    // The condition is never true, so this runs for its full time and gives a late answer the
    // chance to arrive. The result is ignored for that reason.
    fwktest::RunUntil(
        {&others}, [] { return false; }, 200);
    EXPECT_EQ(stranger.Find(msgName_UserInfoResponse), nullptr);
}

} // namespace
