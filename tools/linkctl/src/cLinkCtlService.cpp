/*
 * Carries out one command given on the command line as at most one request to the network service,
 * then prints what the service reports. CheckArgs must succeed before Run, because it fills the
 * members from which RunCommand later builds the request. Run starts the client and a timer and
 * hands control to the message loop; the request goes out only from OnConnect. The handlers share
 * m_returnCode, which starts at 0 and is what Run returns once the loop has ended.
 */
#include "cLinkCtlService.h"

#include "tools/ToolExit.h"

#include "fwk/TraceText.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"

#include <cstdio>

namespace {
constexpr char kTool[] = "linkctl";
// How long the tool tries to reach the network service (it retries every
// "bus.reconnect-ms") before it gives up.
constexpr unsigned kConnectTimeoutMs = 5000;

// The lines are the tool's own; what the network service sends in them goes in
// through fwk::ConsoleText, so that it can neither forge a line nor command the
// terminal.
void Print(const std::string& text) {
    // fputs takes the text as data, so a percent sign in it is no format. The flush brings each
    // notice out at once even when standard output is a pipe, which would otherwise hold it back.
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}
} // namespace

cLinkCtlService::cLinkCtlService()
    : m_linkClient(this), m_ip("", 0), m_netmask("", 0), m_gateway("", 0),
      m_connectTimer(this, false) {
    m_linkClient.SetProtocol(this);
}

void cLinkCtlService::InitMessageMap() {
    // Connection events are dropped here because this class follows the connection through
    // OnConnect, OnClose and OnError.
    AddEntry("SOCKET::CLOSE", &cLinkCtlService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::ACCEPT", &cLinkCtlService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CONNECT", &cLinkCtlService::OnMsgIgnore, nullptr);
    AddEntry("SYSTEM::SIGNAL-INT", &cLinkCtlService::OnExit, nullptr);
    // The name must match the one Run gives to m_connectTimer, or the timeout would not reach its
    // handler.
    AddEntry("LINKCTL::CONNECT-TIMEOUT", &cLinkCtlService::OnConnectTimeout, nullptr);
}

int cLinkCtlService::Run() {
    m_linkClient.Start();
    m_connectTimer.Start(kConnectTimeoutMs, "LINKCTL::CONNECT-TIMEOUT");
    ProcessMessages();
    return m_returnCode;
}

bool cLinkCtlService::CheckArgs(std::string& reason) {
    const fwk::cPropertyList& properties = fwk::fwkProperties();
    m_command = properties.GetArgStringForKey("command", "");
    if (m_command == "starteth") {
        m_logicalName = properties.GetArgStringForKey("name", "");
        m_interface = properties.GetArgStringForKey("interface", "");
        m_mode = properties.GetArgStringForKey("mode", "");
        m_ip.InitFromString(properties.GetArgStringForKey("ip", ""), 0);
        m_netmask.InitFromString(properties.GetArgStringForKey("mask", ""), 0);
        m_gateway.InitFromString(properties.GetArgStringForKey("gateway", ""), 0);
        // An absent option arrives here as empty text, and the verdict is left to the client,
        // which sees the mode together with the addresses: eth0 with DHCP passes without -ip,
        // -mask or -gateway.
        return m_linkClient.ValidateEthernetInterface(m_interface, m_mode, m_ip, m_netmask,
                                                      m_gateway, reason);
    }
    if (m_command == "stopeth" || m_command == "restart") {
        m_logicalName = properties.GetArgStringForKey("name", "");
        // Only an empty name is refused here. An unknown one, such as "lan", is sent and comes
        // back as a failed command.
        if (m_logicalName.empty()) {
            reason = "no logical device called";
            return false;
        }
        return true;
    }
    if (m_command == "iptopen" || m_command == "iptclose") {
        m_logicalName = properties.GetArgStringForKey("name", "");
        // A port is checked here, before anything is sent: no port, 0 or a text
        // that is no number never becomes a firewall request.
        const std::string portText = properties.GetArgStringForKey("port", "");
        unsigned int port = 0;
        // The number is tested in an unsigned int, before it is narrowed: 70000 is refused here,
        // while in 16 bits it would wrap to 4464.
        if (!fwk::cHelper::StringToNum(portText, port) || port < 1 || port > 65535) {
            reason = "port '" + portText + "' is no number from 1 to 65535";
            return false;
        }
        m_port = properties.GetArgInt16ForKey("port", 0);
        // The protocol is not checked here: "icmp" is sent, and the service refuses it.
        m_protocol = properties.GetArgStringForKey("protokoll", "");
        // This line appears before the connection is tried, so it announces the request and not
        // its success.
        if (m_command == "iptopen") {
            Print(fwk::FormatString("Open firewall, logicalName: %s, port: %u, protokoll: %s\n",
                                    m_logicalName.c_str(), static_cast<unsigned>(m_port),
                                    m_protocol.c_str()));
        }
        return true;
    }
    if (m_command == "sniff") {
        return true;
    }
    reason = "unknown command";
    _printHelp();
    return false;
}

void cLinkCtlService::_printHelp() {
    Print(
        "Usage:\n"
        "\t-command starteth -name <Logical Name> -interface <eth0|eth1> -mode <FIXEDIP|DSL|DHCP> "
        "-pingIP1 <ipv4> -pingIP2 <ipv4> -pingintervall <sekunden>\n"
        "\t\t-ip <ipv4-addr> -mask <netmask> -gateway <gw-addr> -user <User> -password <passwd>\n"
        "\t-command stopeth -name <Logical Name>\n"
        "\t-command restart -name <Logical Name>\n"
        "\t-command iptopen -name <Logical Name> -port <Port-No.> -protokoll <udp|tcp>\n"
        "\t-command iptclose -name <Logical Name> -port <Port-No.> -protokoll <udp|tcp>\n"
        "\t-command sniff\n");
}

// Every command that CheckArgs accepts needs its branch here. One without a branch falls through
// to the final true, as "sniff" does on purpose: nothing is sent and the tool stays to print
// notices.
bool cLinkCtlService::RunCommand(std::string& reason) {
    if (m_command == "starteth") {
        return m_linkClient.StartEthernetInterfaceSync(m_logicalName, m_interface, m_mode, m_ip,
                                                       m_netmask, m_gateway, m_dnsServer1,
                                                       m_dnsServer2, reason);
    }
    if (m_command == "stopeth") {
        return m_linkClient.StopEthernetInterfaceSync(m_logicalName, reason);
    }
    if (m_command == "restart") {
        return m_linkClient.RestartNetInterfaceSync(fwk::s_string(m_logicalName), reason);
    }
    if (m_command == "iptopen") {
        return m_linkClient.OpenFirewallSync(m_logicalName, m_port, m_protocol, reason);
    }
    if (m_command == "iptclose") {
        return m_linkClient.CloseFirewallSync(m_logicalName, m_port, m_protocol, reason);
    }
    return true;
}

void cLinkCtlService::OnConnect(linkClient::cLinkClient* /*client*/) {
    // Stopped first, since a running timer means "not connected yet": left running, it would end
    // the tool after 5 s, and OnExit would report that nothing was sent.
    m_connectTimer.Stop();
    Print("linkward connected\n");
    fwk::cTracepoint::Call("LINKCTL", "004", 0, "linkward connected, execute command " + m_command,
                           "", "linkctlLinkClient", 11);
    std::string reason;
    if (!RunCommand(reason)) {
        // A command that failed leaves nothing to watch for: the tool ends and says so.
        if (reason == linkClient::cLinkClient::kRequestTimeout) {
            // The reason text doubles as the marker: only the client's kRequestTimeout constant
            // leads here, any other text counts as a failed command. The 3 s repeats the client's
            // own wait and has to follow it.
            tools::PrintError(kTool, m_command + ": no answer from linkward at " +
                                         m_linkClient.GetSap() + " within 3 s");
            m_returnCode = tools::kExitUnreached;
        } else {
            tools::PrintError(kTool, m_command + " failed: " + reason);
            m_returnCode = tools::kExitFailed;
        }
        ExitService();
    }
}

// The return code is left alone, so a close after a successful command ends with 0, and a failure
// recorded by OnError is kept.
void cLinkCtlService::OnClose(linkClient::cLinkClient* /*client*/) {
    Print("scm connection closed\n");
    ExitService();
}

// Records the failure without ending the loop; a close, a signal or the connect timeout still does
// that.
void cLinkCtlService::OnError(linkClient::cLinkClient* /*client*/, const std::string& text) {
    tools::PrintError(kTool, "error: " + text);
    m_returnCode = tools::kExitFailed;
}

void cLinkCtlService::OnInterfaceUp(linkClient::cLinkClient* /*client*/,
                                    const std::string& logicalName, const fwk::s_socket_addr& ip4,
                                    const fwk::s_map_string_string& stats) {
    // Each value is escaped on its own, so the only real line feeds are those added here: a name
    // ending in a carriage return shows \x0d instead.
    std::string text = "interface up: logicalName=" + fwk::ConsoleText(logicalName) +
                       ", ip=" + fwk::ConsoleText(ip4.ToString("")) +
                       " stats=" + fwk::ConsoleText(stats.ToString("")) + "\n";
    // The entries follow once more, one to a line; with empty stats the notice is just its first
    // line.
    for (const auto& entry : stats) {
        text += fwk::ConsoleText(entry.first.ToString("")) + "\t\t" +
                fwk::ConsoleText(entry.second.ToString("")) + "\n";
    }
    Print(text);
}

void cLinkCtlService::OnInterfaceDown(linkClient::cLinkClient* /*client*/,
                                      const std::string& logicalName) {
    Print("interface down: logicalName=" + fwk::ConsoleText(logicalName) + "\n");
}

void cLinkCtlService::OnExit(fwk::cMsg& /*msg*/) {
    Print("exit\n");
    // After a connection the timer is stopped, and Ctrl-C keeps the code reached so far.
    if (m_connectTimer.IsRunning()) {
        tools::PrintError(kTool, "stopped before linkward was reached: nothing was sent");
        m_returnCode = tools::kExitUnreached;
    }
}

void cLinkCtlService::OnConnectTimeout(fwk::cMsg& /*msg*/) {
    // Separates a service that was reached but refused the client from one that was not reached,
    // so that the exit codes differ.
    if (m_linkClient.IsRefused()) {
        tools::PrintError(kTool, tools::RefusedHello("linkward", m_linkClient.GetSap()));
        m_returnCode = tools::kExitFailed;
    } else {
        tools::PrintError(kTool, "linkward not reachable at " + m_linkClient.GetSap());
        m_returnCode = tools::kExitUnreached;
    }
    ExitService();
}
