/*
 * Sends one relay switch command built from the command line and turns the relay manager's answer
 * into one result line and an exit code. CheckArgs must succeed before Run, because it fills the
 * command's fields and starts the timer that bounds the whole wait. Run then pumps messages: each
 * connect leads to Send, and an answer, a read error or the timeout leads to End, which stops the
 * loop. m_bDone is shared by these handlers so that only the first outcome is reported. Send
 * builds the request once and reuses it with its transaction id after a reconnect.
 */
#include "cSwitchCtlService.h"

#include "switchio/RelayMessageNames.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "tools/ToolExit.h"

#include "fwk/TraceText.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_uuid.h"

#include <cstdio>
#include <map>

namespace {
constexpr char kTool[] = "switchctl";
constexpr char kMsgTimeout[] = "TIMER::ON-TIMEOUT";
// How long the tool tries to have its command answered, a restart of the relay
// manager included.
constexpr unsigned kConnectTimeoutSec = 5;

// Relies on the group enumerators lying together from power_4 to power_w; a single relay added
// between them would be taken for a group.
bool IsGroup(board::_RelaisNameEnum name) {
    return name >= board::power_4 && name <= board::power_w;
}

// A reason that says something: the relay manager's "no reason" is empty (or a blank).
bool HasReason(const std::string& reason) {
    // Only blanks are skipped: an empty text and "  " both give npos and count as no reason, while
    // a tab would count as one.
    return reason.find_first_not_of(' ') != std::string::npos;
}

// Any other word counts as a refusal, so an unfamiliar result such as "maybe" ends in kExitFailed
// rather than passing as success.
bool Carried(const std::string& result) {
    return result == "accepted" || result == "stored";
}

// A number option: absent keeps `value`; present, it must be a whole number in range.
bool ReadNumber(const char* key, long long min, long long max, long long& value) {
    const fwk::cPropertyList& args = fwk::fwkProperties();
    if (!args.HasKey(key)) {
        return true;
    }
    long long read = 0;
    // The conversion comes first so that the range test never looks at an unread number. On
    // failure `value` keeps what the caller put there: for 0..4, "3" is stored, "7" returns false.
    if (!fwk::cHelper::StringToNum(args.GetArgStringForKey(key, ""), read) || read < min ||
        read > max) {
        return false;
    }
    value = read;
    return true;
}
} // namespace

// The command and its entry are allocated apart and joined only in the first Send, so until then
// both belong to this object.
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
    // The entry count above has to be read before this Release, which may free the command.
    if (m_switchCommand != nullptr) {
        m_switchCommand->Release();
    }
}

// Socket messages are accepted and dropped here; connection changes reach the tool through
// OnConnect and OnClose instead.
void cSwitchCtlService::InitMessageMap() {
    AddEntry("SOCKET::CLOSE", &cSwitchCtlService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::ACCEPT", &cSwitchCtlService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CONNECT", &cSwitchCtlService::OnMsgIgnore, nullptr);
    AddEntry("SYSTEM::SIGNAL-INT", &cSwitchCtlService::OnExit, nullptr);
    AddEntry(kMsgTimeout, &cSwitchCtlService::OnTimeout, nullptr);
}

void cSwitchCtlService::_printHelp() {
    std::printf(
        "Usage:\n"
        "\t-command switch -name <relay_s1|relay_s2|relay_w1|relay_w2> -priority <0..4> -state "
        "<on|off|disc> -delay <delay> -duration <duration> -id <Profile-ID>\n"
        "\t-command switch -name <power_4|power_s|power_w> -priority <0..4> -state <on|off|disc> "
        "-delay <delay> -duration <duration> -power <powerPercent> -id <Profile-ID>\n");
    std::fflush(stdout);
}

// Checks stop at the first bad option, which leaves its text in `reason` for the caller to print.
// The timer starts only when everything has passed.
bool cSwitchCtlService::CheckArgs(std::string& reason) {
    const fwk::cPropertyList& args = fwk::fwkProperties();
    m_command = args.GetArgStringForKey("command", "");
    if (m_command != "switch") {
        // Only a wrong command prints the usage text; the later checks return their reason alone.
        reason = "unknown value in parameter 'command'";
        _printHelp();
        return false;
    }
    const std::string name = args.GetArgStringForKey("name", "");
    const std::string state = args.GetArgStringForKey("state", "");
    long long priority = 0;
    // Duration, delay and profile id are sent on as typed, without a check: "-duration 5;reboot"
    // goes out as exactly that text, and an absent option goes out empty.
    m_duration = args.GetArgStringForKey("duration", "");
    m_activationDelay = args.GetArgStringForKey("delay", "");
    m_profileId = args.GetArgStringForKey("id", "");
    long long power = 0;

    // A priority or power that is no number would otherwise become 0 unseen.
    if (!ReadNumber("priority", switchIO::kMinPriority, switchIO::kMaxPriority, priority)) {
        reason = "parameter 'priority' out of range 0..4";
        return false;
    }
    // The upper bound is what 32 unsigned bits can hold, not 100, so the cast below loses nothing.
    if (!ReadNumber("power", 0, 0xFFFFFFFFLL, power)) {
        reason = "parameter 'power' is no number from 0 to 4294967295";
        return false;
    }
    m_priority = static_cast<unsigned char>(priority);
    m_powerPercent = static_cast<unsigned int>(power);

    static const std::map<std::string, board::_RelaisNameEnum> names = {
        {"relay_s1", board::relay_s1}, {"relay_s2", board::relay_s2}, {"relay_w1", board::relay_w1},
        {"relay_w2", board::relay_w2}, {"power_4", board::power_4},   {"power_s", board::power_s},
        {"power_w", board::power_w}};
    const auto foundName = names.find(name);
    if (foundName == names.end()) {
        reason = "unknown value in parameter 'name'";
        return false;
    }
    // Must be set before the state is looked up, since the fallback there asks IsGroup about it.
    m_relayName = foundName->second;

    static const std::map<std::string, switchIO::RelaisCommandEnum> states = {
        {"on", switchIO::command_on},
        {"off", switchIO::command_off},
        {"disc", switchIO::command_discard}};
    const auto foundState = states.find(state);
    if (foundState != states.end()) {
        m_relayCommand = foundState->second;
    } else if (IsGroup(m_relayName)) {
        // A group is switched by its power, so it may come without a state: "-name power_s -power
        // 40" sends command_on with 40. A single relay has no such default and is rejected below.
        m_relayCommand = switchIO::command_on;
    } else {
        reason = "unknown value in parameter 'state'";
        return false;
    }
    // One timer covers connecting, every resend and the answer; it is not restarted on a
    // reconnect. The timeout lines spell out "5 s", so they have to change together with the
    // constant.
    m_timeoutTimer.StartSec(kConnectTimeoutSec, kMsgTimeout);
    return true;
}

// Blocks until a handler ends the service; the code returned is the one Fail last stored, or the
// initial one after a success.
int cSwitchCtlService::Run() {
    m_client.Start();
    ProcessMessages();
    return m_returnCode;
}

void cSwitchCtlService::OnConnect(switchClient::cSwitchClient* /*client*/) {
    fwk::cTracepoint::Call("SWITCHCTL", "004", 0,
                           "switchyard connected, execute command " + m_command, "", "switchctl",
                           150);
    // This also runs after a reconnect, so a command whose outcome is already reported must not go
    // out again.
    if (!m_bDone) {
        Send();
    }
}

void cSwitchCtlService::Send() {
    // True only on the first send. Later calls skip the block, so the entry is not added twice and
    // m_tid stays the same, which lets the relay manager recognise the repeat and answer it
    // without switching again.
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
    // The send takes a reference; the tool keeps its own until it ends.
    m_switchCommand->AddRef();
    m_client.SendRelaisSwitchCommandAsync(m_tid, m_switchCommand);
}

std::string cSwitchCtlService::CommandText() const {
    std::string what;
    // Discard is tested before the group, so a discarded group reads "disc" and not a power.
    // Otherwise power_s with 40 and priority 2 gives "power_s: power 40%, priority 2".
    if (m_relayCommand == switchIO::command_discard) {
        what = "disc";
    } else if (IsGroup(m_relayName)) {
        what = "power " + std::to_string(m_powerPercent) + "%";
    } else {
        what = m_relayCommand == switchIO::command_on ? "on" : "off";
    }
    return std::string(board::RelaisNameText(m_relayName)) + ": " + what + ", priority " +
           std::to_string(m_priority);
}

void cSwitchCtlService::OnTimeout(fwk::cMsg& /*msg*/) {
    // A refused connection is tested first because it is a definite failure, kExitFailed; the
    // other two cases leave the outcome unknown and give kExitUnreached.
    if (m_client.IsRefused()) {
        Fail(tools::kExitFailed, "command not carried out: " +
                                     tools::RefusedHello("the relay manager", m_client.GetSap()));
    } else {
        Fail(tools::kExitUnreached,
             "command not carried out: " +
                 (m_client.IsConnected()
                      ? "the relay manager at " + m_client.GetSap() + " did not answer within 5 s"
                      : "no relay manager reached at " + m_client.GetSap() + " within 5 s"));
    }
    End();
}

// Only prints and stores the code; it does not stop the loop, so the handlers call End after it.
void cSwitchCtlService::Fail(int code, const std::string& reason) {
    tools::PrintError(kTool, reason);
    m_returnCode = code;
}

void cSwitchCtlService::End() {
    // Set before the client is stopped, so a callback that arrives during the shutdown finds the
    // outcome settled.
    m_bDone = true;
    m_timeoutTimer.Stop();
    m_client.Stop();
    ExitService();
}

void cSwitchCtlService::OnExit(fwk::cMsg& /*msg*/) {
    // An interrupt after the result line leaves that line and its code as they are. Before it, the
    // command may or may not have been carried out, hence kExitUnreached.
    if (!m_bDone) {
        Fail(tools::kExitUnreached, CommandText() + ": stopped before the relay manager answered");
        m_bDone = true;
    }
}

void cSwitchCtlService::OnClose(switchClient::cSwitchClient* /*client*/) {
    // The client connects again; the command then goes out again within the wait.
}

void cSwitchCtlService::OnError(switchClient::cSwitchClient* /*client*/, const std::string& text) {
    // The tool's one request is the only one an answer can belong to.
    if (!m_bDone) {
        Fail(tools::kExitUnreached,
             "command not carried out: the relay manager's answer could not be read: " + text);
        End();
    }
}

void cSwitchCtlService::OnRelaisSwitchResponse(switchClient::cSwitchClient* /*client*/,
                                               const fwk::s_uuid& tid,
                                               const switchIO::ccRelaisSwitchResponse& response) {
    // Answers to another transaction are skipped, and so is a second answer to this one, which a
    // resend could bring.
    if (!(tid == m_tid) || m_bDone) {
        return;
    }
    if (response.GetSwitchResponseCount() == 0) {
        // The relay manager drops every command of a switch table no longer in force.
        Fail(tools::kExitFailed, CommandText() + ", ignored by the relay manager" +
                                     (m_profileId.empty() ? ""
                                                          : " (switch table " + m_profileId +
                                                                " is no longer in force)"));
        End();
        return;
    }
    // The entry that decides: the first refused one, else the first one accepted with
    // a reason (its relay did not follow, or its status was not saved).
    const switchIO::ccRelaisSwitchResponse::SwitchResponse* decisive = nullptr;
    int code = tools::kExitDone;
    std::string relays; // "relay_s1 off, ..." of a power-step group
    for (auto it = response.GetSwitchResponseListIterator();
         it != response.GetSwitchResponseListEnd(); ++it) {
        const auto* entry = *it;
        relays +=
            (relays.empty() ? "" : ", ") + entry->getRelaisName() + " " + entry->getRelaisCommand();
        // A refusal outranks an earlier entry with a reason, and the first refusal stays. For
        // accepted with a reason, rejected, rejected, the first entry sets kExitNotKept, the
        // second replaces it with kExitFailed, and the third changes nothing.
        if (!Carried(entry->getSwitchResult()) && code != tools::kExitFailed) {
            decisive = entry;
            code = tools::kExitFailed;
        } else if (HasReason(entry->getSwitchRejectReason()) && code == tools::kExitDone) {
            decisive = entry;
            code = tools::kExitNotKept;
        }
    }
    // Reached with null only when every entry was carried out without a reason; m_returnCode is
    // then left untouched.
    if (decisive == nullptr) {
        // This line bypasses PrintError, so the relay manager's words are escaped here. The
        // temporary strings behind both c_str() calls live until printf returns.
        std::printf("%s, accepted%s\n", CommandText().c_str(),
                    IsGroup(m_relayName) ? (" (" + fwk::ConsoleText(relays) + ")").c_str() : "");
        std::fflush(stdout);
        End();
        return;
    }
    // A group's relays share the command, so a refusal is the same for all of them; a
    // relay that did not keep its state is named.
    std::string line = CommandText() + ", " + decisive->getSwitchResult();
    if (IsGroup(m_relayName) && code == tools::kExitNotKept) {
        line += ": " + decisive->getRelaisName();
    }
    // Gives, for example, "relay_s1: on, priority 0, rejected: " and the reason; with a blank
    // reason the line ends after the result word.
    if (HasReason(decisive->getSwitchRejectReason())) {
        line += ": " + decisive->getSwitchRejectReason();
    }
    Fail(code, line);
    End();
}

// The tool sends nothing but the switch command, so this and the remaining callbacks have nothing
// to report and do not end the wait.
void cSwitchCtlService::OnRelaisSwitchStatusResponse(
    switchClient::cSwitchClient* /*client*/, const fwk::s_uuid& /*tid*/,
    switchIO::ccRelaisSwitchStatusResponse& /*response*/) {}

void cSwitchCtlService::OnRelaisConfigResponse(switchClient::cSwitchClient* /*client*/,
                                               const fwk::s_uuid& /*tid*/,
                                               switchIO::ccRelaisConfigResponse& /*response*/) {}

void cSwitchCtlService::OnMagneticSensorStatusResponse(
    switchClient::cSwitchClient* /*client*/, const fwk::s_uuid& /*tid*/,
    switchIO::ccMagneticSensorStatusResponse& /*response*/) {}

void cSwitchCtlService::OnCleanSwtProfileNotify(switchClient::cSwitchClient* /*client*/,
                                                const std::string& /*profileId*/) {}
