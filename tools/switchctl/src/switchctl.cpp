#include "cSwitchCtlService.h"

#include "switchio/RelayMessageNames.h"
#include "switchio/ccRelaisSwitchResponse.h"

#include "fwk/TraceText.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_uuid.h"

#include <cstdio>
#include <map>

namespace {
constexpr char kMsgTimeout[] = "TIMER::ON-TIMEOUT";
// How long the tool tries to have its command answered, a restart of the relay
// manager included.
constexpr unsigned kConnectTimeoutSec = 5;

void PrintLine(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}
} // namespace

cSwitchCtlService::cSwitchCtlService()
    : m_client(this), m_timeoutTimer(this, false),
      m_switchCommand(new switchIO::ccRelaisSwitchCommand),
      m_commandEntry(new switchIO::ccRelaisSwitchCommand::SwitchCommand) {
    m_client.SetProtocol(this);
}

cSwitchCtlService::~cSwitchCtlService() {
    // The entry is the command's once it has been added to it.
    if (m_switchCommand != nullptr && m_switchCommand->GetSwitchCommandCount() == 0) {
        delete m_commandEntry;
    }
    if (m_switchCommand != nullptr) {
        m_switchCommand->Release();
    }
}

void cSwitchCtlService::InitMessageMap() {
    AddEntry("SOCKET::CLOSE", &cSwitchCtlService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::ACCEPT", &cSwitchCtlService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CONNECT", &cSwitchCtlService::OnMsgIgnore, nullptr);
    AddEntry("SYSTEM::SIGNAL-INT", &cSwitchCtlService::OnExit, nullptr);
    AddEntry(switchIO::kMsgOnConnect, &cSwitchCtlService::OnSwitchYardConnect, nullptr);
    AddEntry(kMsgTimeout, &cSwitchCtlService::OnTimeout, nullptr);
}

void cSwitchCtlService::_printHelp() {
    std::printf(
        "Usage:\n"
        "\t-command switch -name <relay_s1|relay_s2|relay_w1|relay_w2> -priority <0..4> -state "
        "<on|off|disc> -delay <delay> -duration <duration> -id <Profile-ID>\n"
        "\t-command switch -name <power_4|power_s|power_w> -priority <0..4> -state <on|off|disc> "
        "-delay <delay> -duration <duration> -power <powerPercent> -id <Profile-ID>\n");
}

bool cSwitchCtlService::CheckArgs(std::string& reason) {
    const fwk::cPropertyList& args = fwk::fwkProperties();
    m_command = args.GetArgStringForKey("command", "");
    if (m_command != "switch") {
        reason = "Invalid Argument";
        _printHelp();
        return false;
    }
    const std::string name = args.GetArgStringForKey("name", "");
    const std::string state = args.GetArgStringForKey("state", "");
    const int priority = args.GetArgInt32ForKey("priority", 0);
    m_duration = args.GetArgStringForKey("duration", "");
    m_activationDelay = args.GetArgStringForKey("delay", "");
    m_profileId = args.GetArgStringForKey("id", "");
    const int power = args.GetArgInt32ForKey("power", 0);

    m_powerPercent = static_cast<unsigned int>(power);
    if (priority < switchIO::kMinPriority || priority > switchIO::kMaxPriority) {
        std::printf("parameter 'priority' out of range 0..4\n");
        reason = "Invalid Argument";
        return false;
    }
    m_priority = static_cast<unsigned char>(priority);

    static const std::map<std::string, board::_RelaisNameEnum> names = {
        {"relay_s1", board::relay_s1}, {"relay_s2", board::relay_s2}, {"relay_w1", board::relay_w1},
        {"relay_w2", board::relay_w2}, {"power_4", board::power_4},   {"power_s", board::power_s},
        {"power_w", board::power_w}};
    const auto foundName = names.find(name);
    if (foundName == names.end()) {
        std::printf("unknown value in parameter 'name'");
        return false;
    }
    m_relayName = foundName->second;

    static const std::map<std::string, switchIO::RelaisCommandEnum> states = {
        {"on", switchIO::command_on},
        {"off", switchIO::command_off},
        {"disc", switchIO::command_discard}};
    const auto foundState = states.find(state);
    if (foundState != states.end()) {
        m_relayCommand = foundState->second;
    } else if (m_relayName >= board::power_4) {
        m_relayCommand = switchIO::command_on;
    } else {
        std::printf("unknown value in parameter 'state'");
        return false;
    }
    m_timeoutTimer.StartSec(kConnectTimeoutSec, kMsgTimeout);
    return true;
}

int cSwitchCtlService::Run() {
    m_client.Start();
    ProcessMessages();
    return m_returnCode;
}

void cSwitchCtlService::OnConnect(switchClient::cSwitchClient* /*client*/) {
    PrintLine("switchyard connected");
    fwk::cTracepoint::Call("SWITCHCTL", "004", 0,
                           "switchyard connected, execute command " + m_command, "", "switchctl",
                           150);
    if (m_command != "switch" || m_switchCommand == nullptr) {
        ExitService();
        return;
    }
    Send();
    // The tool's own map sees the connection next, as the framework hands the
    // connect message only to the client.
    fwk::cMsg connected(switchIO::kMsgOnConnect);
    DispatchToService(connected);
}

void cSwitchCtlService::Send() {
    if (m_switchCommand->GetSwitchCommandCount() == 0) {
        m_commandEntry->setRelaisName(m_relayName);
        m_commandEntry->setRelaisCommand(m_relayCommand);
        m_commandEntry->setPriority(m_priority);
        m_commandEntry->setDuration(m_duration);
        m_commandEntry->setActivationDelay(m_activationDelay);
        m_commandEntry->setSwtProfileId(m_profileId);
        m_commandEntry->setPowerPercent(m_powerPercent);
        m_tid = fwk::s_uuid::Create();
        m_switchCommand->AddSwitchCommand(m_commandEntry);
    }
    const std::string commandText = m_switchCommand->ToString("");
    // The send takes a reference; the tool keeps its own until it ends.
    m_switchCommand->AddRef();
    m_client.SendRelaisSwitchCommandAsync(m_tid, m_switchCommand);
    std::printf("Send SendRelaisSwitchCommandAsync, tid: %s, RelaisSwitchCommand: %s\n",
                m_tid.ToString("").c_str(), commandText.c_str());
    std::fflush(stdout);
}

void cSwitchCtlService::OnSwitchYardConnect(fwk::cMsg& /*msg*/) {
    PrintLine("OnSwitchYardConnect()");
}

void cSwitchCtlService::OnTimeout(fwk::cMsg& /*msg*/) {
    PrintLine("OnTimeout()");
    Fail(m_client.IsConnected()
             ? "the relay manager at " + m_client.GetSap() + " did not answer within 5 s"
             : "no relay manager reached at " + m_client.GetSap() + " within 5 s");
    End();
}

void cSwitchCtlService::Fail(const std::string& reason) {
    std::fprintf(stderr, "switchctl: command not carried out: %s\n",
                 fwk::ConsoleText(reason).c_str());
    std::fflush(stderr);
    m_returnCode = 1;
}

void cSwitchCtlService::End() {
    m_timeoutTimer.Stop();
    m_client.Stop();
    ExitService();
}

void cSwitchCtlService::OnExit(fwk::cMsg& /*msg*/) {
    PrintLine("exit");
}

void cSwitchCtlService::OnClose(switchClient::cSwitchClient* /*client*/) {
    PrintLine("OnClose()");
}

void cSwitchCtlService::OnError(switchClient::cSwitchClient* /*client*/,
                                const std::string& /*text*/) {
    PrintLine("OnError()");
}

void cSwitchCtlService::OnRelaisSwitchResponse(switchClient::cSwitchClient* /*client*/,
                                               const fwk::s_uuid& tid,
                                               const switchIO::ccRelaisSwitchResponse& response) {
    PrintLine("OnRelaisSwitchResponse()");
    if (!(tid == m_tid)) {
        return;
    }
    if (response.GetSwitchResponseCount() == 0) {
        // The relay manager drops a whole command of a blacklisted switch table.
        Fail("the relay manager ignored it");
    }
    for (auto it = response.GetSwitchResponseListIterator();
         it != response.GetSwitchResponseListEnd(); ++it) {
        const std::string result = (*it)->getSwitchResult();
        if (result != "accepted" && result != "stored") {
            Fail("relay " + (*it)->getRelaisName() + " " + result +
                 ", reason: " + (*it)->getSwitchRejectReason());
            break;
        }
    }
    End();
}

void cSwitchCtlService::OnRelaisSwitchStatusResponse(
    switchClient::cSwitchClient* /*client*/, const fwk::s_uuid& /*tid*/,
    switchIO::ccRelaisSwitchStatusResponse& /*response*/) {
    PrintLine("OnRelaisSwitchStatusResponse()");
}

void cSwitchCtlService::OnRelaisConfigResponse(switchClient::cSwitchClient* /*client*/,
                                               const fwk::s_uuid& /*tid*/,
                                               switchIO::ccRelaisConfigResponse& /*response*/) {
    PrintLine("OnRelaisConfigResponse()");
}

void cSwitchCtlService::OnMagneticSensorStatusResponse(
    switchClient::cSwitchClient* /*client*/, const fwk::s_uuid& /*tid*/,
    switchIO::ccMagneticSensorStatusResponse& /*response*/) {
    PrintLine("OnMagneticSensorStatusResponse()");
}

void cSwitchCtlService::OnCleanSwtProfileNotify(switchClient::cSwitchClient* /*client*/,
                                                const std::string& /*profileId*/) {
    PrintLine("cSwitchCtlService::OnCleanSwtProfileNotify()");
}
