// The relay resources through the processor host stand-in to a relay manager (the
// relay stub peer) and back: switching, status, the magnetic sensor, a switch table
// announced and, on the relay manager's clean-up notice, removed.
#include "HostOperations.h"
#include "RelayTree.h"

#include "fwk/cServiceClient.h"
#include "fwk/s_bool.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "kmb/ccKmbMagSensor.h"
#include "kmb/ccKmbRelayStatusAll.h"
#include "kmb/ccKmbRelaySwitchAll.h"
#include "kmb/ccKmbRelaysSwtProfile.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The relay stub's test control: has its stub send the clean-up notice.
class ControlClient : public fwk::cServiceClient {
public:
    ControlClient(fwk::cService* service, const std::string& sap)
        : cServiceClient(service, "switchTestControl", sap, "CONTROL::ON-CONNECT",
                         "CONTROL::ON-CLOSE") {
        service->RegisterMessageSink(this);
        Start();
    }
    ~ControlClient() override { GetService()->UnRegisterMessageSink(this); }
    bool DispatchMessage(fwk::cMsg& /*msg*/) override { return true; }
};

class RelayPath : public HostOperations {
protected:
    void SetUp() override {
        HostOperations::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        bool tablesMade = false;
        relaytest::AddRelayBranch(*m_host->GetProcessor(), tablesMade);
        ASSERT_TRUE(tablesMade);
        m_control = std::make_unique<ControlClient>(m_host.get(), Sap(m_relayPort));
        ASSERT_TRUE(Run([&] { return m_control->IsConnected(); }));
    }
    void TearDown() override {
        m_control.reset();
        HostOperations::TearDown();
    }
    bool StubSaid(const std::string& text) {
        return Run([&] { return m_relays->Output().find(text) != std::string::npos; });
    }
    bool Cleanup(const std::string& id) {
        fwk::cMsg request("SWITCHTEST::CLEANUP-REQ");
        request.SetTid(fwk::s_uuid::Create());
        request.AssignObject(new fwk::s_string(id));
        fwk::cMsg reply;
        if (!m_control->SendSync(request, reply, 5000, "SWITCHTEST::CLEANUP-RES")) {
            return false;
        }
        const auto* sent = reply.GetObject<fwk::s_bool>();
        return sent != nullptr && *sent;
    }

    struct Answer {
        bool success = false;
        std::string reason;
        std::shared_ptr<fwk::s_list_iserialize> objects;
    };
    // One request into the host's tree, answered when the relay manager has answered.
    Answer Ask(const std::string& verb, const std::string& resource,
               const std::map<std::string, std::string>& query,
               fwk::s_list_iserialize* objects = nullptr) {
        kmb::cKmbProcessor* processor = m_host->GetProcessor();
        auto* params = new fwk::s_map_string_string;
        *params = query;
        auto* request = new kmb::ccProcessRequest(verb, resource, params, objects, 0);
        fwk::s_uuid tid = fwk::s_uuid::Create();
        processor->AddInternalProcess(tid);
        processor->ProcessResource(tid, nullptr, nullptr, request);
        request->Release();
        Answer answer;
        EXPECT_TRUE(Run([&] { return processor->GetInternalResponse(tid) != nullptr; }));
        if (kmb::ccProcessResponse* response = processor->GetInternalResponse(tid)) {
            answer.success = response->HasSuccess();
            answer.reason = response->GetReason();
            if (fwk::s_list_iserialize* list = response->GetResponseObjects()) {
                list->AddRef();
                answer.objects.reset(list, [](fwk::s_list_iserialize* held) { held->Release(); });
            }
        }
        processor->RemoveInternalProcess(tid);
        return answer;
    }

    std::unique_ptr<ControlClient> m_control;
};

const char* const kRelays = "/pux/kmb/cls/relays";

fwk::s_list_iserialize* One(fwk::ISerialize* object) {
    auto* list = new fwk::s_list_iserialize;
    list->push_back(object);
    return list;
}

TEST_F(RelayPath, RelaysAndSwitchTablesReachTheRelayManager) {
    auto* table = new kmb::ccKmbRelaysSwtProfile("7");
    table->SetValidFrom("01.01.2024");
    fwk::s_swt_switchhandler handler;
    handler.type = "relay_s2";
    fwk::s_swt_action action;
    action.type = "on";
    action.duration = "30m";
    action.minutes = "0";
    action.hours = "6";
    action.days = "*";
    action.months = "*";
    action.weekday = "1-5";
    handler.actions.push_back(action);
    table->GetHandlers().push_back(handler);
    // A notice sent before the host's relay client is up is lost: store the table
    // again until the relay manager has it.
    bool announced = false;
    for (int attempt = 0; attempt < 100 && !announced; ++attempt) {
        table->AddRef();
        const Answer stored = Ask("POST", std::string(kRelays) + "/swt/7",
                                  {{"user", "operator"}, {"password", "secret"}}, One(table));
        ASSERT_TRUE(stored.success) << stored.reason;
        announced = Run(
            [&] {
                return m_relays->Output().find("OnRelaisSwitchtableChanged id=7 from=01.01.2024") !=
                       std::string::npos;
            },
            100);
    }
    table->Release();
    ASSERT_TRUE(announced) << m_relays->Output();

    auto* all = new kmb::ccKmbRelaySwitchAll;
    for (const char* relay : {"relay_s1", "relay_w2"}) {
        auto* command = new kmb::ccKmbRelaySwitchAll::RelaySwitchCommand;
        command->SetRelay(relay);
        command->SetState("on");
        command->SetPriority("2");
        command->SetDuration("inf");
        command->SetActivationDelay("");
        all->AddRelaySwitchCommand(command);
    }
    Answer answer = Ask("POST", kRelays, {{"method", "relay-switch-all"}}, One(all));
    EXPECT_TRUE(answer.success) << answer.reason;
    EXPECT_TRUE(StubSaid("OnRelaisSwitchRequest")) << m_relays->Output();

    answer = Ask("GET", kRelays, {{"method", "relay-status-all"}});
    ASSERT_TRUE(answer.success) << answer.reason;
    auto* status = dynamic_cast<kmb::ccKmbRelayStatusAll*>(answer.objects->front());
    ASSERT_NE(nullptr, status);
    EXPECT_EQ(4u, status->GetRelayStatusList().size());

    answer = Ask("GET", "/pux/kmb/cls/inputs", {{"method", "magsensor"}});
    ASSERT_TRUE(answer.success) << answer.reason;
    auto* sensor = dynamic_cast<kmb::ccKmbMagSensor*>(answer.objects->front());
    ASSERT_NE(nullptr, sensor);
    EXPECT_TRUE(sensor->GetFuseTripped());

    // The relay manager's clean-up of an expired table removes it.
    EXPECT_TRUE(Cleanup("7"));
    EXPECT_TRUE(StubSaid("OnRelaisSwitchtableDeleted id=7")) << m_relays->Output();
    EXPECT_EQ("object not found", Ask("GET", std::string(kRelays) + "/swt/7", {}).reason);
}

} // namespace
