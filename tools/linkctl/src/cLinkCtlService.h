#pragma once

#include "fwk/cService.h"
#include "fwk/cTimer.h"
#include "fwk/s_socket_addr.h"
#include "linkio/ILinkClientProtocol.h"
#include "linkio/cLinkClient.h"

#include <string>

// linkctl: one command to the network service, then the service's interface notices
// until it closes the connection; a command that fails ends the tool with a line on
// standard error. The options are properties ("-command starteth -name wan ...").
class cLinkCtlService : public fwk::cService, public linkClient::ILinkClientProtocol {
public:
    cLinkCtlService();

    void InitMessageMap() override;
    // Starts the network client and runs the message loop.
    int Run() override;

    void OnConnect(linkClient::cLinkClient* client) override;
    void OnClose(linkClient::cLinkClient* client) override;
    void OnError(linkClient::cLinkClient* client, const std::string& text) override;
    void OnInterfaceUp(linkClient::cLinkClient* client, const std::string& logicalName,
                       const fwk::s_socket_addr& ip4,
                       const fwk::s_map_string_string& stats) override;
    void OnInterfaceDown(linkClient::cLinkClient* client, const std::string& logicalName) override;

    // Reads the options of the command and checks them before anything is sent;
    // false with the reason.
    bool CheckArgs(std::string& reason);
    int GetReturnCode() const { return m_returnCode; }
    void _printHelp();
    // "SYSTEM::SIGNAL-INT"; the framework then ends the loop.
    void OnExit(fwk::cMsg& msg);

private:
    void OnConnectTimeout(fwk::cMsg& msg);
    // The command's request; false with the reason.
    bool RunCommand(std::string& reason);

    linkClient::cLinkClient m_linkClient;
    std::string m_command;
    int m_returnCode = 0;
    std::string m_logicalName;
    std::string m_interface;
    std::string m_mode;
    std::string m_protocol;
    fwk::s_socket_addr m_ip;
    fwk::s_socket_addr m_netmask;
    fwk::s_socket_addr m_gateway;
    fwk::s_socket_addr m_dnsServer1;
    fwk::s_socket_addr m_dnsServer2;
    unsigned short m_port = 0;
    // Ends the tool when the network service cannot be reached.
    fwk::cTimer m_connectTimer;
};
