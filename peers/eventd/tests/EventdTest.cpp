// The event client against the event service stand-in in a process of its own, which
// takes events of a user of the crypto service stand-in.
#include "fwk/cPropertyList.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "noticeio/cEventClient.h"
#include "noticeio/ccEvent.h"
#include "peertest/CryptPeer.h"
#include "secureio/ccSecurityContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns a new context whose reference belongs to the caller; Send gives it up.
secureIO::ccSecurityContext* Context(const std::string& user, const std::string& password) {
    auto* context = new secureIO::ccSecurityContext;
    context->Init(user, password, "SERVICE");
    return context;
}

class cOwner : public fwk::cService, public eventClient::IEventClientProtocol {
public:
    void OnConnect(eventClient::cEventClient*) override { connected = true; }
    void OnClose(eventClient::cEventClient*) override { connected = false; }
    void OnSendEventResponse(eventClient::cEventClient*, noticeIO::ccEvent* event,
                             const std::string& error) override {
        // An accepted event gives its id, a blank and an empty error, such as "e1 ", while an
        // answer without an event starts with "(none)".
        answers.push_back((event != nullptr ? event->GetId() : "(none)") + " " + error);
    }
    eventClient::cEventClient client{this};
    bool connected = false;
    std::vector<std::string> answers;
};

class Eventd : public testing::Test {
protected:
    void SetUp() override {
        // The user is in the folder before the crypto peer starts on it, and the peer is there
        // before the event service, which is given the peer's address.
        ASSERT_TRUE(peertest::AddUser(m_dir.Path(), "alice", "SERVICE", "secret"));
        m_crypt = std::make_unique<peertest::CryptPeer>(m_dir.Path());
        const std::string sap = "127.0.0.1:" + std::to_string(m_port);
        m_eventd = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/eventd",
            std::vector<std::string>{"-event.sap", sap, "-crypt.sap", m_crypt->Sap(),
                                     "-sysk.root", m_dir.Path(), "-scm.sap",
                                     "127.0.0.1:" + std::to_string(fwktest::FreePort()),
                                     "-trace.levels", "none"});
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
        // The property is set just while cOwner builds its client and is gone again before Start,
        // so it does not reach later tests.
        fwk::fwkProperties().SetStringForKey("event.sap", sap);
        m_owner = std::make_unique<cOwner>();
        fwk::fwkProperties().RemoveKey("event.sap");
        m_owner->client.Start();
        ASSERT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return m_owner->connected; }));
    }
    void Send(const std::string& id, secureIO::ccSecurityContext* context) {
        m_owner->client.SetSecurityContext(context);
        if (context != nullptr) {
            // The client has been given the context by now; this drops the reference that Context
            // returned.
            context->Release();
        }
        auto* event = new noticeIO::ccEvent;
        event->SetId(id);
        event->SetKey("Tls.Connect");
        ASSERT_TRUE(m_owner->client.SendEvent(event));
    }

    // Members are destroyed in reverse order: the client first, then the event service, the crypto
    // peer, and last the folder they work in.
    fwktest::TempDir m_dir;
    std::unique_ptr<peertest::CryptPeer> m_crypt;
    unsigned short m_port = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_eventd;
    std::unique_ptr<cOwner> m_owner;
};

// All four events go over one connection. The first shows that the user and both services work, so
// a missing answer to e2 or e3 means a refusal and not a broken setup.
TEST_F(Eventd, KeepsAndAnswersOnlyEventsOfVerifiedUsers) {
    Send("e1", Context("alice", "secret"));
    ASSERT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return m_owner->answers.size() == 1; }));
    EXPECT_EQ(m_owner->answers[0], "e1 ");

    // Refused: dropped without an answer, so the next answer is the next verified event's.
    Send("e2", Context("alice", "guess"));
    Send("e3", nullptr);
    Send("e4", Context("alice", "secret"));
    ASSERT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return m_owner->answers.size() == 2; }));
    EXPECT_EQ(m_owner->answers[1], "e4 ");
    // Neither a wrong password nor an event without a context may bring the process down.
    EXPECT_TRUE(m_eventd->Running());
}

} // namespace
