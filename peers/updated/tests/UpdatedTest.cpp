// The update client against the update service stand-in in a process of its own.
#include "fwk/cPropertyList.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "upgradeio/cUpdateClient.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Turns the client's callbacks into state that a test can wait on: a connection flag and one text
// per request, stored under its tid.
class cOwner : public fwk::cService, public updateClient::IUpdateClientProtocol {
public:
    cOwner() { client.SetProtocol(this); }
    void OnConnect(updateClient::cUpdateClient*) override { connected = true; }
    void OnClose(updateClient::cUpdateClient*) override { connected = false; }
    void OnQuerySystemResponse(updateClient::cUpdateClient*, const fwk::s_uuid& tid, bool success,
                               const std::string& indication,
                               fwk::s_map_string_string* result) override {
        // Joins outcome, indication and map into one comparable text: success, an empty indication
        // and the map's "state=idle" give "ok state=idle".
        answers[tid] = std::string(success ? "ok " : "failed ") + indication +
                       (result != nullptr ? result->ToString("") : "(no map)");
    }
    void OnUpdateSystemResponse(updateClient::cUpdateClient*, const fwk::s_uuid& tid, bool success,
                                const std::string& indication) override {
        answers[tid] = std::string(success ? "ok " : "failed ") + indication;
    }
    updateClient::cUpdateClient client{this};
    bool connected = false;
    std::map<fwk::s_uuid, std::string> answers;
};

class Updated : public testing::Test {
protected:
    void SetUp() override {
        const std::string sap = "127.0.0.1:" + std::to_string(m_port);
        m_updated = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/updated",
            std::vector<std::string>{"-update.sap", sap, "-scm.sap",
                                     "127.0.0.1:" + std::to_string(fwktest::FreePort()),
                                     "-trace.levels", "none"});
        // The child process needs time to start listening, so the client is not started before the
        // port answers.
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
        // The property is set only while cOwner is built, since its client takes the address
        // during construction. Removing it afterwards keeps it from leaking into other code of
        // this process.
        fwk::fwkProperties().SetStringForKey("update.sap", sap);
        m_owner = std::make_unique<cOwner>();
        fwk::fwkProperties().RemoveKey("update.sap");
        m_owner->client.Start();
        ASSERT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return m_owner->connected; }));
    }
    // Sends one request under a fresh tid and runs the owner until an answer with that tid is
    // stored, so an earlier answer can't be mistaken for this one.
    std::string Ask(bool start) {
        const fwk::s_uuid tid = fwk::s_uuid::Create();
        if (start) {
            m_owner->client.UpdateSystemRequest(tid, new fwk::s_map_string_string);
        } else {
            m_owner->client.QuerySystemRequest(tid, nullptr);
        }
        fwktest::RunUntil({m_owner.get()}, [&] { return m_owner->answers.count(tid) != 0; });
        // The wait may have ended without an answer. The count is checked again because operator[]
        // would insert an empty text for a missing tid.
        return m_owner->answers.count(tid) != 0 ? m_owner->answers[tid] : "(no answer)";
    }

    unsigned short m_port = fwktest::FreePort();
    // Members are destroyed in reverse order, so the owner and its client go before the process
    // object they talk to.
    std::unique_ptr<fwktest::ChildProcess> m_updated;
    std::unique_ptr<cOwner> m_owner;
};

// The steps depend on each other: the second start must reach the service within the 1000 ms that
// the first update runs, or it would not be refused.
TEST_F(Updated, RunsOneUpdateAtATimeAndTellsItsState) {
    EXPECT_EQ(Ask(false), "ok state=idle");
    EXPECT_EQ(Ask(true), "ok ");
    EXPECT_EQ(Ask(false), "ok state=running");
    EXPECT_EQ(Ask(true), "failed update already running");
    // Each check of the condition sends a new query, so this polls the service until its timer has
    // ended the update.
    EXPECT_TRUE(fwktest::RunUntil({m_owner.get()}, [&] { return Ask(false) == "ok state=done"; }));
}

} // namespace
