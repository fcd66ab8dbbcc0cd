#pragma once

#include "switchio/ISwitchClientProtocol.h"
#include "switchio/RelayTypes.h"
#include "switchio/cSwitchClient.h"
#include "switchio/ccRelaisSwitchCommand.h"

#include "fwk/cService.h"
#include "fwk/cTimer.h"
#include "fwk/s_uuid.h"

#include <string>

// The relay command tool: sends one switch command, taken from the command line, to
// the relay manager and ends once the relay manager has answered it, or after 5 s.
// A connection lost before the answer is made again and the command sent again
// under the same transaction id within that time (the relay manager applies it once).
// It prints one result line: on standard output when the command was carried out
// ("relay_s1: on, priority 1, accepted"), else on standard error with why, and its exit
// code (tools::ExitCode) tells cron, which runs it from the switch tables' rows, which.
class cSwitchCtlService : public fwk::cService, public switchClient::ISwitchClientProtocol {
public:
    cSwitchCtlService();
    ~cSwitchCtlService() override;

    void InitMessageMap() override;
    int Run() override;

    void OnConnect(switchClient::cSwitchClient* client) override;
    void OnClose(switchClient::cSwitchClient* client) override;
    void OnError(switchClient::cSwitchClient* client, const std::string& text) override;
    void OnRelaisSwitchResponse(switchClient::cSwitchClient* client, const fwk::s_uuid& tid,
                                const switchIO::ccRelaisSwitchResponse& response) override;
    void OnRelaisSwitchStatusResponse(switchClient::cSwitchClient* client, const fwk::s_uuid& tid,
                                      switchIO::ccRelaisSwitchStatusResponse& response) override;
    void OnRelaisConfigResponse(switchClient::cSwitchClient* client, const fwk::s_uuid& tid,
                                switchIO::ccRelaisConfigResponse& response) override;
    void
    OnMagneticSensorStatusResponse(switchClient::cSwitchClient* client, const fwk::s_uuid& tid,
                                   switchIO::ccMagneticSensorStatusResponse& response) override;
    void OnCleanSwtProfileNotify(switchClient::cSwitchClient* client,
                                 const std::string& profileId) override;

    // Reads the options; false with the reason on an argument error.
    bool CheckArgs(std::string& reason);
    int GetReturnCode() const { return m_returnCode; }
    static void _printHelp();

private:
    void OnExit(fwk::cMsg& msg);
    void OnTimeout(fwk::cMsg& msg);
    // Sends the command, again after a lost connection.
    void Send();
    // What the command asked, as its result line begins: "relay_s1: on, priority 1".
    std::string CommandText() const;
    // The command was not carried out: the reason on standard error, the exit code.
    void Fail(int code, const std::string& reason);
    // Stops the client and ends the loop.
    void End();

    switchClient::cSwitchClient m_client;
    std::string m_command;
    int m_returnCode = 0;
    board::_RelaisNameEnum m_relayName = board::relay_none;
    switchIO::RelaisCommandEnum m_relayCommand = switchIO::command_none;
    std::string m_duration;
    std::string m_activationDelay;
    std::string m_profileId;
    unsigned char m_priority = 0;
    unsigned int m_powerPercent = 0;
    fwk::cTimer m_timeoutTimer;
    switchIO::ccRelaisSwitchCommand* m_switchCommand;
    switchIO::ccRelaisSwitchCommand::SwitchCommand* m_commandEntry;
    fwk::s_uuid m_tid;
    // The relay manager's answer or the end of the wait has decided the result.
    bool m_bDone = false;
};
