#pragma once

#include "fwk/IScmAdminProtocol.h"
#include "fwk/cScmAdmin.h"
#include "fwk/cService.h"
#include "fwk/cTimer.h"

#include <set>
#include <string>

// svcctl: asks the service control manager for its process list, a process's
// messages, system information or a reboot. The command and its parameter are
// positional words ("svcctl snoop 1234"). A failure is one line on standard error
// and the exit code says which (tools::ExitCode).
class cSvcCtlService : public fwk::cService, public fwk::IScmAdminProtocol {
public:
    cSvcCtlService();

    void InitMessageMap() override;
    // Starts the administration client and runs the message loop.
    int Run() override;

    void OnConnect(fwk::cScmAdmin* admin) override;
    void OnClose(fwk::cScmAdmin* admin) override;
    void OnError(fwk::cScmAdmin* admin, const std::string& text) override;
    void OnListProcesses(fwk::cScmAdmin* admin, fwk::s_list_ccScmProcess* processes) override;
    void OnSnoop(fwk::cScmAdmin* admin, fwk::s_snoop* message) override;
    void OnReadSystemInfo(fwk::cScmAdmin* admin, const fwk::s_uuid& tid, bool success,
                          const std::string& text, fwk::s_map_string_string* values) override;

    // Takes the command and its parameter from the words of the command line that
    // are no "-key value" options; false with the reason (the help text, or what
    // is wrong) when the command is not run.
    bool SetCommand(int argc, const char* const* argv, std::string& reason);
    // "help" asked for the help text: no failure.
    bool HelpAsked() const { return m_command == "help"; }
    int GetReturnCode() const { return m_returnCode; }
    // "SYSTEM::SIGNAL-INT"; the framework then ends the loop.
    void OnExit(fwk::cMsg& msg);
    void OnUndefined(fwk::cMsg& msg);

private:
    void OnConnectTimeout(fwk::cMsg& msg);
    void OnAnswerTimeout(fwk::cMsg& msg);
    // An answer of the manager is awaited from now on, within a bound.
    void Await();
    // The command was not carried out: the reason on standard error, the exit code, and
    // the end of the loop.
    void Fail(int code, const std::string& reason);

    fwk::cScmAdmin m_admin;
    std::string m_command;
    std::string m_parameter;
    unsigned int m_rebootDelay = 0;
    int m_returnCode = 0;
    bool m_bInfoRead = false;
    // The reboot was sent: the connection's close is its outcome.
    bool m_rebootAsked = false;
    // The processes that gave system information values, by name.
    std::set<std::string> m_answered;
    // Runs while the tool waits to connect, for an answer (list, system information) or
    // for the box to go down (reboot); ends the tool when that does not come.
    fwk::cTimer m_waitTimer;
};
