// The event service stand-in: its users check, and the event client against it in
// a process of its own.
#include "cEventUsers.h"

#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Bytes.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "noticeio/cEventClient.h"
#include "noticeio/ccEvent.h"
#include "secureio/ccSecurityContext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

struct UserCase {
    const char* name;
    const char* user;
    const char* password;
    bool flagSet;
    bool accepted;
    const char* error;
};

void PrintTo(const UserCase& c, std::ostream* out) {
    *out << c.name;
}

// A context as it arrives from the bus, where the flag can be set.
secureIO::ccSecurityContext* Context(const std::string& user, const std::string& password,
                                     bool flagSet) {
    secureIO::ccSecurityContext sent;
    sent.Init(user, password, "SERVICE");
    std::string hex = fwktest::HexOf(sent);
    // The flag is the context's last byte.
    hex.replace(hex.size() - 2, 2, flagSet ? "01" : "00");
    auto* context = new secureIO::ccSecurityContext;
    fwk::cSerializeBuffer bytes = fwktest::FromHex(hex);
    EXPECT_TRUE(context->Deserialize(bytes));
    EXPECT_EQ(context->IsAuthenticated(), flagSet);
    return context;
}

class EventUsers : public testing::TestWithParam<UserCase> {
protected:
    void SetUp() override {
        std::ofstream(m_dir.File("users"))
            << eventd::cEventUsers::Line("alice", "s1", "secret") << "broken line\n"
            << eventd::cEventUsers::Line("bob", "s2", "hunter2");
    }
    fwktest::TempDir m_dir;
};

TEST_P(EventUsers, AcceptOnlyTheNameAndPasswordOfAUser) {
    const UserCase& c = GetParam();
    eventd::cEventUsers users(m_dir.File("users"));
    secureIO::ccSecurityContext* context = Context(c.user, c.password, c.flagSet);
    std::string error;
    EXPECT_EQ(users.Verify(context, error), c.accepted);
    EXPECT_EQ(error, c.error);
    context->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, EventUsers,
    testing::Values(UserCase{"first_user", "alice", "secret", false, true, ""},
                    UserCase{"user_after_a_broken_line", "bob", "hunter2", false, true, ""},
                    UserCase{"wrong_password", "alice", "hunter2", false, false,
                             "unknown user or wrong password"},
                    UserCase{"flag_set_wrong_password", "alice", "guess", true, false,
                             "unknown user or wrong password"},
                    UserCase{"unknown_user", "mallory", "secret", false, false,
                             "unknown user or wrong password"},
                    UserCase{"empty_password", "alice", "", false, false,
                             "unknown user or wrong password"}),
    [](const testing::TestParamInfo<UserCase>& info) { return info.param.name; });

TEST(EventUsersFile, HoldsNoPasswordAndRefusesWithoutContextOrFile) {
    fwktest::TempDir dir;
    EXPECT_EQ(eventd::cEventUsers::Line("alice", "s1", "secret").find("secret"), std::string::npos);
    std::string error;
    EXPECT_FALSE(eventd::cEventUsers(dir.File("users")).Verify(nullptr, error));
    EXPECT_EQ(error, "no security context");
    secureIO::ccSecurityContext context;
    context.Init("alice", "secret", "SERVICE");
    EXPECT_FALSE(eventd::cEventUsers(dir.File("none")).Verify(&context, error));
    EXPECT_EQ(error, "no users");
}

class cOwner : public fwk::cService, public eventClient::IEventClientProtocol {
public:
    void OnConnect(eventClient::cEventClient*) override { connected = true; }
    void OnClose(eventClient::cEventClient*) override { connected = false; }
    void OnSendEventResponse(eventClient::cEventClient*, noticeIO::ccEvent* event,
                             const std::string& error) override {
        answers.push_back((event != nullptr ? event->GetId() : "(none)") + " " + error);
    }
    eventClient::cEventClient client{this};
    bool connected = false;
    std::vector<std::string> answers;
};

class Eventd : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(m_dir.File("users")) << eventd::cEventUsers::Line("alice", "s1", "secret");
        const std::string sap = "127.0.0.1:" + std::to_string(m_port);
        m_eventd = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/eventd",
            std::vector<std::string>{"-event.sap", sap, "-eventd.users", m_dir.File("users"),
                                     "-sysk.root", m_dir.Path(), "-scm.sap",
                                     "127.0.0.1:" + std::to_string(fwktest::FreePort()),
                                     "-trace.levels", "none"});
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
        fwk::fwkProperties().SetStringForKey("event.sap", sap);
        m_owner = std::make_unique<cOwner>();
        fwk::fwkProperties().RemoveKey("event.sap");
        m_owner->client.Start();
        ASSERT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return m_owner->connected; }));
    }
    void Send(const std::string& id, secureIO::ccSecurityContext* context) {
        m_owner->client.SetSecurityContext(context);
        if (context != nullptr) {
            context->Release();
        }
        auto* event = new noticeIO::ccEvent;
        event->SetId(id);
        event->SetKey("Tls.Connect");
        ASSERT_TRUE(m_owner->client.SendEvent(event));
    }

    fwktest::TempDir m_dir;
    unsigned short m_port = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_eventd;
    std::unique_ptr<cOwner> m_owner;
};

TEST_F(Eventd, KeepsAndAnswersOnlyEventsOfVerifiedUsers) {
    Send("e1", Context("alice", "secret", false));
    ASSERT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return m_owner->answers.size() == 1; }));
    EXPECT_EQ(m_owner->answers[0], "e1 ");

    // Refused: dropped without an answer, so the next answer is the next verified event's.
    Send("e2", Context("alice", "guess", true));
    Send("e3", nullptr);
    Send("e4", Context("alice", "secret", false));
    ASSERT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return m_owner->answers.size() == 2; }));
    EXPECT_EQ(m_owner->answers[1], "e4 ");
    EXPECT_TRUE(m_eventd->Running());
}

} // namespace
