#include "cSvcCtlService.h"

#include "tools/ToolExit.h"

#include "fwk/TraceText.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/ccScmProcessInfo.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_snoop.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
constexpr char kTool[] = "svcctl";
// How long the tool tries to reach the service control manager (it retries every
// "bus.reconnect-ms") before it gives up.
constexpr unsigned kConnectTimeoutMs = 5000;
// How long an answer may take: the manager itself waits up to 3 s for the processes'
// system information.
constexpr unsigned kAnswerTimeoutMs = 10000;
// How long after the delay the box may take to go down for a reboot: the manager gives
// its processes 5 s to end before it kills them.
constexpr unsigned kRebootGraceMs = 30000;
constexpr char kMsgConnectTimeout[] = "SVCCTL::CONNECT-TIMEOUT";
constexpr char kMsgAnswerTimeout[] = "SVCCTL::ANSWER-TIMEOUT";

// The kinds of system information; any other word asks for "full".
const char* const kInfoKinds[] = {"full", "system", "process", "selftest-startup",
                                  "selftest-runtime"};

const char* const kHelp = "svcctl help|list|snoop|systeminfo "
                          "[full|system|process|selftest-startup|selftest-runtime]|reboot";

// What the manager and its services send is escaped so that it can neither forge a
// line nor command the terminal: a line stays one line, and a text whose line breaks
// are its own (`ownLines`) keeps only those.
void PrintLine(const std::string& text, bool ownLines = false) {
    std::printf("%s\n", (ownLines ? fwk::ConsoleLines(text) : fwk::ConsoleText(text)).c_str());
    std::fflush(stdout);
}
} // namespace

cSvcCtlService::cSvcCtlService() : m_admin(this), m_waitTimer(this, false) {}

void cSvcCtlService::InitMessageMap() {
    AddEntry("_DEFAULT_", &cSvcCtlService::OnUndefined, nullptr);
    AddEntry("SOCKET::CLOSE", &cSvcCtlService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::ACCEPT", &cSvcCtlService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CONNECT", &cSvcCtlService::OnMsgIgnore, nullptr);
    AddEntry("SYSTEM::SIGNAL-INT", &cSvcCtlService::OnExit, nullptr);
    AddEntry(kMsgConnectTimeout, &cSvcCtlService::OnConnectTimeout, nullptr);
    AddEntry(kMsgAnswerTimeout, &cSvcCtlService::OnAnswerTimeout, nullptr);
}

int cSvcCtlService::Run() {
    m_admin.Start();
    m_waitTimer.Start(kConnectTimeoutMs, kMsgConnectTimeout);
    ProcessMessages();
    return m_returnCode;
}

bool cSvcCtlService::SetCommand(int argc, const char* const* argv, std::string& reason) {
    fwk::cPropertyList commandLine;
    commandLine.ParseArgs(argc, argv);
    const std::vector<std::string>& words = commandLine.Positional();
    const bool oneParameter = words.size() == 2;
    reason.clear();
    m_command = words.empty() ? "" : words[0];
    if (m_command == "list") {
        // Nothing more to take.
    } else if (m_command == "snoop") {
        // The pid is checked here, before anything is sent.
        unsigned int pid = 0;
        if (!oneParameter || !fwk::cHelper::StringToNum(words[1], pid) || pid == 0) {
            reason = "syntax error: snoop <pid>";
        } else {
            m_parameter = words[1];
        }
    } else if (m_command == "systeminfo") {
        m_parameter = "full";
        for (const char* kind : kInfoKinds) {
            if (oneParameter && words[1] == kind) {
                m_parameter = kind;
            }
        }
    } else if (m_command == "reboot") {
        // A delay that is no number never becomes a reboot at once.
        if (oneParameter && !fwk::cHelper::StringToNum(words[1], m_rebootDelay)) {
            reason = "syntax error: reboot <delay>";
        }
    } else if (m_command == "setconfig") {
        if (!oneParameter || words[1].find('=') == std::string::npos || words[1][0] == '=') {
            reason = "syntax error: setconfig <name>=<value>";
        } else {
            m_parameter = words[1];
        }
    } else if (m_command == "help") {
        reason = kHelp;
    } else if (m_command.empty()) {
        reason = std::string("no command; ") + kHelp;
    } else {
        reason = "unbekanntes Kommando '" + m_command + "'";
    }
    return reason.empty();
}

void cSvcCtlService::OnConnect(fwk::cScmAdmin* admin) {
    m_waitTimer.Stop();
    PrintLine("scm connected, sap=" + admin->GetSap());
    fwk::cTracepoint::Call("SVCCTL", "004", 0, "scm connected, execute command " + m_command, "",
                           "svcctlAdminClient", 19);
    std::string reason;
    if (m_command == "list") {
        Await();
        admin->ListProcessesBegin();
    } else if (m_command == "snoop") {
        if (admin->StartSnoop(m_parameter, reason)) {
            PrintLine("snoop started");
        } else {
            Fail(tools::kExitFailed, "start snoop failed, error=" + reason);
        }
    } else if (m_command == "systeminfo") {
        Await();
        admin->ReadSystemInfo(m_parameter);
    } else if (m_command == "reboot") {
        if (!admin->SendReboot(m_rebootDelay)) {
            Fail(tools::kExitUnreached, "reboot not sent: the connection to the service control "
                                        "manager is lost");
            return;
        }
        // The manager's connection closes as the box goes down; the wait is bounded
        // (the timer's 32 bits of milliseconds at most).
        m_rebootAsked = true;
        m_waitTimer.Start(static_cast<unsigned>(std::min<std::uint64_t>(
                              std::uint64_t{m_rebootDelay} * 1000 + kRebootGraceMs, UINT_MAX)),
                          kMsgAnswerTimeout);
    } else {
        // The manager takes no configuration: nothing would be set.
        Fail(tools::kExitFailed, "setconfig " + m_parameter +
                                     " not carried out: the service control manager takes no "
                                     "configuration");
    }
}

void cSvcCtlService::Await() {
    m_waitTimer.Start(kAnswerTimeoutMs, kMsgAnswerTimeout);
}

void cSvcCtlService::Fail(int code, const std::string& reason) {
    tools::PrintError(kTool, reason);
    m_returnCode = code;
    ExitService();
}

void cSvcCtlService::OnClose(fwk::cScmAdmin* /*admin*/) {
    PrintLine("scm connection closed");
    // A snoop ends this way, and a reboot once the box goes down; a list or system
    // information is cut short.
    if (m_rebootAsked) {
        m_waitTimer.Stop();
    } else if (m_waitTimer.IsRunning()) {
        Fail(tools::kExitUnreached, "the service control manager closed the connection before "
                                    "it answered");
    }
    ExitService();
}

void cSvcCtlService::OnError(fwk::cScmAdmin* /*admin*/, const std::string& text) {
    // The manager refused the snoop or the reboot: nothing more comes for it.
    Fail(tools::kExitFailed, "error: " + text);
}

void cSvcCtlService::OnListProcesses(fwk::cScmAdmin* /*admin*/,
                                     fwk::s_list_ccScmProcess* processes) {
    if (m_command == "systeminfo" && !m_bInfoRead) {
        return; // not what was asked yet
    }
    m_waitTimer.Stop();
    if (m_command == "systeminfo") {
        // Every process has its line: one that gave no values is named all the same.
        for (const fwk::ccScmProcessInfo& process : *processes) {
            if (m_answered.count(process.GetName()) == 0) {
                PrintLine(process.GetName() + " (no values)");
            }
        }
        ExitService();
        return;
    }
    fwk::cTracepoint::Call("SVCCTL", "004", 0, "scm processes", "", "svcctlAdminClient", 80);
    PrintLine(fwk::FormatString("%6s %s %s", "PID", "executable", "SAP"));
    for (const fwk::ccScmProcessInfo& process : *processes) {
        PrintLine(fwk::FormatString("%6d %s %s", process.GetPid(), process.GetName().c_str(),
                                    process.GetSap().c_str()));
    }
    ExitService();
}

void cSvcCtlService::OnSnoop(fwk::cScmAdmin* /*admin*/, fwk::s_snoop* message) {
    PrintLine(message->ToString("SI"), true);
}

void cSvcCtlService::OnReadSystemInfo(fwk::cScmAdmin* admin, const fwk::s_uuid& /*tid*/,
                                      bool success, const std::string& text,
                                      fwk::s_map_string_string* values) {
    // One answer is taken; the process list comes next.
    if (m_bInfoRead) {
        return;
    }
    m_bInfoRead = true;
    PrintLine(std::string(success ? "OK" : "FEHLER") + " " + text);
    if (values != nullptr) {
        for (const auto& entry : *values) {
            const std::string key = entry.first.ToString("");
            PrintLine(key + " " + entry.second.ToString(""));
            // The manager names each value "<process>.<key>".
            m_answered.insert(key.substr(0, key.find('.')));
        }
    }
    if (!success) {
        m_returnCode = tools::kExitFailed;
    }
    // The process list names the processes that gave no values.
    Await();
    admin->ListProcessesBegin();
}

void cSvcCtlService::OnExit(fwk::cMsg& /*msg*/) {
    // A snoop and a wait for the reboot end this way; an answer still awaited does not
    // come.
    if (m_waitTimer.IsRunning()) {
        tools::PrintError(kTool, "stopped before the service control manager answered");
        m_returnCode = tools::kExitUnreached;
    }
}

void cSvcCtlService::OnUndefined(fwk::cMsg& msg) {
    fwk::cTracepoint::Call("SERVICE", "001", 1, "OnUndefined msg+" + msg.ToString(""), "", "svcctl",
                           143);
}

void cSvcCtlService::OnConnectTimeout(fwk::cMsg& /*msg*/) {
    if (m_admin.IsRefused()) {
        Fail(tools::kExitFailed, tools::RefusedHello("scm", m_admin.GetSap()));
    } else {
        Fail(tools::kExitUnreached, "scm not reachable at " + m_admin.GetSap());
    }
}

void cSvcCtlService::OnAnswerTimeout(fwk::cMsg& /*msg*/) {
    if (m_rebootAsked) {
        Fail(tools::kExitUnreached,
             "the box did not go down for the reboot within " +
                 std::to_string(std::uint64_t{m_rebootDelay} + kRebootGraceMs / 1000) + " s");
        return;
    }
    Fail(tools::kExitUnreached, "the service control manager did not answer within " +
                                    std::to_string(kAnswerTimeoutMs / 1000) + " s");
}
