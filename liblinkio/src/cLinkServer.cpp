/*
 * Serves one client connection: requests from the bound channel are unpacked, passed to the
 * protocol object and answered under the request's id. InitWithMessage binds the channel, and
 * ProcessMsg then guards the handlers, which rely on its checks and use the protocol object and
 * channel without testing them again. In the other direction, InterfaceIsUp and InterfaceIsDown
 * build a status payload that Notify sends over the same channel.
 */
#include "linkio/cLinkServer.h"

#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "linkio/ccNetEthernetInterface.h"
#include "linkio/ccNetFirewallPort.h"
#include "linkio/ccNetInterfaceStatus.h"

namespace linkServer {

cLinkServer::cLinkServer(fwk::cService* service) : cMessageSink(service, "net-server-protocol") {
    if (service != nullptr) {
        service->RegisterMessageSink(this);
    }
}

cLinkServer::~cLinkServer() {
    if (GetService() != nullptr) {
        GetService()->UnRegisterMessageSink(this);
    }
}

void cLinkServer::InitMessageMap() {
    AddEntry("NET::START-ETHINTF-REQ", &cLinkServer::OnStartEthernetInterface, nullptr);
    AddEntry("NET::STOP-ETHINTF-REQ", &cLinkServer::OnStopEthernetInterface, nullptr);
    AddEntry("NET::OPEN-FIREWALL-REQ", &cLinkServer::OnOpenFirewall, nullptr);
    AddEntry("NET::CLOSE-FIREWALL-REQ", &cLinkServer::OnCloseFirewall, nullptr);
    AddEntry("NET::RESTART-INTF-REQ", &cLinkServer::OnRestartInterface, nullptr);
}

bool cLinkServer::InitWithMessage(fwk::cMsg& msg) {
    // The channel has to be bound first, because ProcessMsg refuses a message whose channel is not
    // the bound one.
    m_channel.Set(msg.GetChannel());
    ProcessMsg(msg);
    // OnConnect comes after the binding, so the service can already send notices from within it.
    if (msg == "SOCKET::CONNECT" && m_protocol != nullptr) {
        m_protocol->OnConnect(this);
    }
    return true;
}

bool cLinkServer::ProcessMsg(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        FWK_TRACE("SYSK", "160", 1, "ILinkServerProtocol not implemented", "");
        return false;
    }
    // The type check alone is not enough: another client of the same type has a different channel
    // and must not be served here.
    if (!AuthorizedChannel(msg, GetChannelType()) || !m_channel ||
        msg.GetChannel() != m_channel.Get()) {
        return false;
    }
    return ProcessMessageHandlers(msg);
}

void cLinkServer::Answer(const fwk::cMsg& request, const std::string& replyName,
                         const std::string& error) {
    fwk::cMsg reply(replyName);
    // The copied id lets the client match the answer to its request, which matters when several
    // are in flight.
    reply.SetTid(request.GetTid());
    reply.SetErrorText(error);
    m_channel->Send(reply);
}

void cLinkServer::OnStartEthernetInterface(fwk::cMsg& msg) {
    // The text starts empty, so a service that leaves it alone reports success. A request without
    // a usable payload never reaches the service but is still answered, which spares the client
    // its timeout.
    std::string error;
    if (auto* eth = msg.GetObject<linkIO::ccNetEthernetInterface>()) {
        m_protocol->StartEthernetInterface(this, eth->GetLogicalName(), eth->GetPhysicalInterface(),
                                           eth->GetMode(), eth->GetIp4(), eth->GetNetmask(),
                                           eth->GetGateway(), eth->GetDNSServer1(),
                                           eth->GetDNSServer2(), error);
    } else {
        error = "syntax-error";
    }
    Answer(msg, "NET::START-ETHINTF-RES", error);
}

void cLinkServer::OnStopEthernetInterface(fwk::cMsg& msg) {
    std::string error;
    if (auto* eth = msg.GetObject<linkIO::ccNetEthernetInterface>()) {
        m_protocol->StopEthernetInterface(this, eth->GetLogicalName(), error);
    } else {
        error = "syntax-error";
    }
    Answer(msg, "NET::STOP-ETHINTF-RES", error);
}

void cLinkServer::OnRestartInterface(fwk::cMsg& msg) {
    std::string error;
    // The payload is a bare string here, matching what the client's RestartNetInterfaceSync sends.
    if (auto* name = msg.GetObject<fwk::s_string>()) {
        m_protocol->RestartInterface(this, *name, error);
    } else {
        error = "syntax-error";
    }
    Answer(msg, "NET::RESTART-INTF-RES", error);
}

void cLinkServer::OnOpenFirewall(fwk::cMsg& msg) {
    std::string error;
    if (auto* port = msg.GetObject<linkIO::ccNetFirewallPort>()) {
        m_protocol->OpenFirewall(this, port->GetLogicDev(), port->GetIpPort(), port->GetProtokoll(),
                                 error);
    } else {
        error = "syntax-error";
    }
    Answer(msg, "NET::OPEN-FIREWALL-RES", error);
}

void cLinkServer::OnCloseFirewall(fwk::cMsg& msg) {
    std::string error;
    if (auto* port = msg.GetObject<linkIO::ccNetFirewallPort>()) {
        m_protocol->CloseFirewall(this, port->GetLogicDev(), port->GetIpPort(),
                                  port->GetProtokoll(), error);
    } else {
        error = "syntax-error";
    }
    Answer(msg, "NET::CLOSE-FIREWALL-RES", error);
}

bool cLinkServer::Notify(const std::string& name, fwk::ISerialize* status, std::string& error) {
    fwk::cMsg notice(name);
    // Assigned before the channel is tested, so that the message owns the status on every path,
    // including "no connection".
    notice.AssignObject(status);
    if (!m_channel) {
        error = "no connection";
    } else if (m_channel->Send(notice) < 1) {
        error = "send failed";
    } else {
        // Clears text left by an earlier call, since the result is derived from `error` being
        // empty.
        error.clear();
    }
    return error.empty();
}

bool cLinkServer::InterfaceIsUp(const std::string& logicalName, const fwk::s_socket_addr& ip4,
                                const fwk::s_map_string_string& stats, std::string& error) {
    auto* status = new linkIO::ccNetInterfaceStatus;
    status->SetLogicalName(logicalName);
    status->SetIp4(ip4);
    status->SetUp(true);
    status->SetStats(stats);
    return Notify("NET::INTERFACE-UP-NOTIFY", status, error);
}

bool cLinkServer::InterfaceIsDown(const std::string& logicalName, std::string& error) {
    // Address and statistics stay at their defaults; the client passes on just the name of an
    // interface that went down.
    auto* status = new linkIO::ccNetInterfaceStatus;
    status->SetLogicalName(logicalName);
    status->SetUp(false);
    return Notify("NET::INTERFACE-DOWN-NOTIFY", status, error);
}

} // namespace linkServer
