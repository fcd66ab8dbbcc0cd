// The relay resources through the processor host stand-in to a relay manager and
// back: against the relay stub peer switching, status, the magnetic sensor, a switch
// table announced and, on the clean-up notice, removed; against the real switchyard
// a relay output driven and the switch table's crontab row installed.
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

#include "FakePeer.h"
#include "board/board.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The relay stub's test control: has its stub send the clean-up notice.
class ControlClient : public fwk::cServiceClient {
public:
    // Registers itself with the service before starting, so the sink is in place when the first
    // connection notice can arrive.
    ControlClient(fwk::cService* service, const std::string& sap)
        : cServiceClient(service, "switchTestControl", sap, "CONTROL::ON-CONNECT",
                         "CONTROL::ON-CLOSE") {
        service->RegisterMessageSink(this);
        Start();
    }
    // The service must not keep a pointer to a destroyed sink, so the service has to outlive this
    // client.
    ~ControlClient() override { GetService()->UnRegisterMessageSink(this); }
    bool DispatchMessage(fwk::cMsg& /*msg*/) override { return true; }
};

// Adds the relay branch to the host's resource tree and a second connection to the relay manager,
// through which a test can trigger its clean-up notice. Ask sends a request in at the host's end,
// and StubSaid shows what came out at the other.
class RelayPath : public HostOperations {
protected:
    void SetUp() override {
        HostOperations::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the lines below would go on with a host that may not exist.
        ASSERT_FALSE(HasFatalFailure());
        bool tablesMade = false;
        relaytest::AddRelayBranch(*m_host->GetProcessor(), tablesMade);
        // The temporary folder is new for each test, so the tables have to be created here and
        // cannot have been found.
        ASSERT_TRUE(tablesMade);
        m_control = std::make_unique<ControlClient>(m_host.get(), Sap(m_relayPort));
        ASSERT_TRUE(Run([&] { return m_control->IsConnected(); }));
    }
    // The control client unregisters from the host service in its destructor, so it has to go
    // before the base class destroys the host.
    void TearDown() override {
        m_control.reset();
        HostOperations::TearDown();
    }
    // Searches the whole output since the start of the process, so a text printed before the call
    // counts as well.
    bool StubSaid(const std::string& text) {
        return Run([&] { return m_relays->Output().find(text) != std::string::npos; });
    }
    // Gives false when no reply arrives within 5 seconds, when the reply carries no bool, and when
    // that bool is false. True means only that the notice was sent: its effect on the host has to
    // be checked separately.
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

    // The defaults describe a request that was never answered. objects stays null when the
    // response brings no list.
    struct Answer {
        bool success = false;
        std::string reason;
        std::shared_ptr<fwk::s_list_iserialize> objects;
    };
    // One request into the host's tree, answered when the relay manager has answered.
    Answer Ask(const std::string& verb, const std::string& resource,
               const std::map<std::string, std::string>& query,
               fwk::s_list_iserialize* objects = nullptr) {
        // The request is put into the processor directly, without a resource client. params and
        // objects are handed to the request and are not released here, so a caller that needs an
        // object afterwards must take its own reference first.
        kmb::cKmbProcessor* processor = m_host->GetProcessor();
        auto* params = new fwk::s_map_string_string;
        *params = query;
        auto* request = new kmb::ccProcessRequest(verb, resource, params, objects, 0);
        fwk::s_uuid tid = fwk::s_uuid::Create();
        // The id is registered before the request is processed, so that the response is kept under
        // it for GetInternalResponse, even if it comes at once.
        processor->AddInternalProcess(tid);
        processor->ProcessResource(tid, nullptr, nullptr, request);
        request->Release();
        Answer answer;
        // An ASSERT cannot be used in a function that returns a value. After a timeout the code
        // goes on instead, removes the id and returns the default answer with success false.
        EXPECT_TRUE(Run([&] { return processor->GetInternalResponse(tid) != nullptr; }));
        if (kmb::ccProcessResponse* response = processor->GetInternalResponse(tid)) {
            answer.success = response->HasSuccess();
            answer.reason = response->GetReason();
            if (fwk::s_list_iserialize* list = response->GetResponseObjects()) {
                // The response is given up with RemoveInternalProcess below. The extra reference
                // keeps the list alive for the test, and the deleter returns it when the last copy
                // of the answer goes.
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

// Makes one command per relay name, all on, with priority 2, no time limit and no delay.
// {"relay_s1", "relay_w2"} thus becomes a single object with two commands, wrapped in a list as
// Ask expects it.
fwk::s_list_iserialize* SwitchOn(const std::vector<const char*>& relays) {
    auto* all = new kmb::ccKmbRelaySwitchAll;
    for (const char* relay : relays) {
        auto* command = new kmb::ccKmbRelaySwitchAll::RelaySwitchCommand;
        command->SetRelay(relay);
        command->SetState("on");
        command->SetPriority("2");
        command->SetDuration("inf");
        command->SetActivationDelay("");
        all->AddRelaySwitchCommand(command);
    }
    return One(all);
}

// Table 7: relay_s2 on for 30 minutes at 06:00 on working days.
kmb::ccKmbRelaysSwtProfile* Table7() {
    auto* table = new kmb::ccKmbRelaysSwtProfile("7");
    table->SetValidFrom("01.01.2024");
    fwk::s_swt_switchhandler handler;
    handler.type = "relay_s2";
    handler.priority = "1";
    fwk::s_swt_action action;
    action.type = "on";
    action.duration = "30m";
    // In crontab order of minute, hour, day, month and weekday these fields read "0 6 * * 1-5",
    // which is how the row looked for in the switchyard test begins.
    action.minutes = "0";
    action.hours = "6";
    action.days = "*";
    action.months = "*";
    action.weekday = "1-5";
    handler.actions.push_back(action);
    table->GetHandlers().push_back(handler);
    return table;
}

// Goes along when a switch table is stored. The switching, status and sensor requests below are
// made without it.
const std::map<std::string, std::string> kLogin{{"user", "operator"}, {"password", "secret"}};

TEST_F(RelayPath, RelaysAndSwitchTablesReachTheRelayManager) {
    kmb::ccKmbRelaysSwtProfile* table = Table7();
    // A notice sent before the host's relay client is up is lost: store the table
    // again until the relay manager has it.
    bool announced = false;
    // Each round waits up to 100 ms for the notice, so 100 rounds give the relay client about 10
    // seconds to come up, besides the time the requests take.
    for (int attempt = 0; attempt < 100 && !announced; ++attempt) {
        // Every round hands one reference over with the request. The test's own reference keeps
        // the table usable for the next round and is released after the loop.
        table->AddRef();
        const Answer stored = Ask("POST", std::string(kRelays) + "/swt/7", kLogin, One(table));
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

    Answer answer =
        Ask("POST", kRelays, {{"method", "relay-switch-all"}}, SwitchOn({"relay_s1", "relay_w2"}));
    EXPECT_TRUE(answer.success) << answer.reason;
    EXPECT_TRUE(StubSaid("OnRelaisSwitchRequest")) << m_relays->Output();

    answer = Ask("GET", kRelays, {{"method", "relay-status-all"}});
    ASSERT_TRUE(answer.success) << answer.reason;
    // The pointer leads into the list held by answer, so it must not be used once answer is
    // assigned again for the next request.
    auto* status = dynamic_cast<kmb::ccKmbRelayStatusAll*>(answer.objects->front());
    ASSERT_NE(nullptr, status);
    // The status covers all the relays the stub reports, not just the two switched above.
    EXPECT_EQ(4u, status->GetRelayStatusList().size());

    answer = Ask("GET", "/pux/kmb/cls/inputs", {{"method", "magsensor"}});
    ASSERT_TRUE(answer.success) << answer.reason;
    auto* sensor = dynamic_cast<kmb::ccKmbMagSensor*>(answer.objects->front());
    ASSERT_NE(nullptr, sensor);
    EXPECT_TRUE(sensor->GetFuseTripped());

    // The relay manager's clean-up of an expired table removes it.
    EXPECT_TRUE(Cleanup("7"));
    // The removal makes a full round: the stub's notice reaches the host, the host drops the table
    // and tells the relay manager so. The GET that follows shows that the table has left the
    // host's tree too.
    EXPECT_TRUE(StubSaid("OnRelaisSwitchtableDeleted id=7")) << m_relays->Output();
    EXPECT_EQ("object not found", Ask("GET", std::string(kRelays) + "/swt/7", {}).reason);
}

// The real relay manager, given its run level by a stand-in of the service control,
// with a crontab program that records the rows it is given.
class SwitchyardPath : public RelayPath {
protected:
    void SetUp() override {
        // The folder and the crontab program have to exist before RelayPath::SetUp, since that
        // call starts the relay manager with their paths.
        ASSERT_EQ(::mkdir(m_yardRoot.File("board").c_str(), 0755), 0);
        // Called with -l the script prints nothing and succeeds, as for an empty crontab.
        // Otherwise it appends the file it is given to "installed", so the rows of every run stay
        // there to be searched.
        std::ofstream(m_yardRoot.File("crontab"))
            << "#!/bin/sh\n[ \"$1\" = -l ] && exit 0\ncat \"$1\" >> '" << m_yardRoot.File("installed") << "'\n";
        ASSERT_EQ(::chmod(m_yardRoot.File("crontab").c_str(), 0755), 0);
        RelayPath::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(RunBoth([&] { return m_scm.Connected("scmClient"); }));
        ASSERT_TRUE(m_scm.RunLevel(19));
        ASSERT_TRUE(RunBoth([&] { return !m_scm.confirmed.empty(); }));
    }
    void TearDown() override {
        // m_yardRoot belongs to this class and would be destroyed before the base class's
        // m_relays. The explicit reset below turns that order round.
        RelayPath::TearDown();
        // The relay manager ends before its folder goes.
        m_relays.reset();
    }
    // Called from HostOperations::SetUp, when m_scm and the folder already exist. The log address
    // is a free port with no listener.
    std::vector<std::string> RelayManager() const override {
        return {"switchyard",
                "-switchyard.sap",
                Sap(m_relayPort),
                "-scm.sap",
                m_scm.Sap(),
                "-log.sap",
                Sap(fwktest::FreePort()),
                "-sysk.root",
                m_yardRoot.Path(),
                "-board.dir",
                m_yardRoot.File("board"),
                "-bus.reconnect-ms",
                "50",
                "-trace.levels",
                "1",
                "-switchtable.cronfile",
                m_yardRoot.File("switchtable.cron"),
                "-switchtable.crondlog",
                m_yardRoot.File("crond.log"),
                "-switchtable.crontab",
                m_yardRoot.File("crontab")};
    }
    bool RunBoth(const std::function<bool()>& done, int timeoutMs = 10000) {
        return fwktest::RunUntil({m_host.get(), &m_scm}, done, timeoutMs);
    }
    // A file that cannot be read gives an empty string, so a wait can poll for it before the relay
    // manager has made it.
    std::string ReadText(const std::string& name) const {
        fwk::cData data;
        return fwk::cFile::ReadAll(m_yardRoot.File(name), data) ? data.ToByteString() : "";
    }

    fwktest::TempDir m_yardRoot;
    switchyardtest::FakePeer m_scm;
};

TEST_F(SwitchyardPath, SwitchTableRowsAndARelayReachTheRelayManager) {
    // A switch answered by the relay manager shows the host's relay client is up (one
    // sent before would time out: try again).
    Answer switched;
    // Ask returns a failed answer when a switch is not carried out, and that starts the next try.
    // After three failures the expectation below shows the last reason.
    for (int attempt = 0; attempt < 3 && !switched.success; ++attempt) {
        switched = Ask("POST", kRelays, {{"method", "relay-switch-all"}}, SwitchOn({"relay_w1"}));
    }
    EXPECT_TRUE(switched.success) << switched.reason;
    // Checks the output itself and not just the answer: the relay's file in the board folder must
    // hold 1.
    EXPECT_TRUE(RunBoth([&] { return ReadText("board/relay_w1") == "1\n"; }))
        << ReadText("board/relay_w1");

    auto* table = Table7();
    // The table is sent just once, so the test's only reference goes with it and table must not be
    // used afterwards.
    const Answer stored = Ask("POST", std::string(kRelays) + "/swt/7", kLogin, One(table));
    ASSERT_TRUE(stored.success) << stored.reason;
    // The scheduler waits 10 s for further changes before it runs crontab.
    const std::string row = "0 6 * * 1-5 /kvr/omvu/switchctl -command switch -name relay_s2 "
                            "-priority 1 -state on -duration 30m -id 7";
    EXPECT_TRUE(
        RunBoth([&] { return ReadText("installed").find(row) != std::string::npos; }, 20000))
        << ReadText("installed");
}

} // namespace
