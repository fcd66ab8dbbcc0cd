#pragma once

#include "fwk/IScmAdminProtocol.h"
#include "fwk/cScmAdmin.h"
#include "fwk/cService.h"
#include "fwk/cTimer.h"

#include <string>

// svcctl: asks the service control manager for its process list, a process's
// messages, system information or a reboot. The command and its parameter are
// positional words ("svcctl snoop 1234").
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
    int GetReturnCode() const { return m_returnCode; }
    // "SYSTEM::SIGNAL-INT": nothing to do, the framework then ends the loop.
    void OnExit(fwk::cMsg& msg);
    void OnUndefined(fwk::cMsg& msg);

private:
    void OnConnectTimeout(fwk::cMsg& msg);

    fwk::cScmAdmin m_admin;
    std::string m_command;
    std::string m_parameter;
    unsigned int m_rebootDelay = 0;
    int m_returnCode = 0;
    // Ends the tool when the service control manager cannot be reached.
    fwk::cTimer m_connectTimer;
};
