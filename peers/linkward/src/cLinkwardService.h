#pragma once

#include "fwk/cScmService.h"
#include "fwk/cTimer.h"
#include "linkio/ILinkServerProtocol.h"
#include "linkio/cLinkServer.h"
#include "peers/cStubTable.h"

#include <map>
#include <string>

namespace linkward {

// The network service stand-in. It serves every "linkClient" connection with a stub
// of its own, opens and closes ports of the simulated board's firewall (closing at its
// start those an earlier run left open), starts and stops the interfaces of devices
// the board has, and tells every client when a device of the board ("net/<device>" in
// the board folder, holding its IPv4 address) appears or goes away.
class cLinkwardService : public fwk::cScmService, public linkServer::ILinkServerProtocol {
public:
    cLinkwardService();

    bool Init(const std::string& name, unsigned short port) override;
    void InitMessageMap() override;

    bool StartEthernetInterface(linkServer::cLinkServer* server, const std::string& logicalName,
                                const std::string& physicalInterface, const std::string& mode,
                                const fwk::s_socket_addr& ip4, const fwk::s_socket_addr& netmask,
                                const fwk::s_socket_addr& gateway,
                                const fwk::s_socket_addr& dnsServer1,
                                const fwk::s_socket_addr& dnsServer2, std::string& error) override;
    bool StopEthernetInterface(linkServer::cLinkServer* server, const std::string& logicalName,
                               std::string& error) override;
    bool RestartInterface(linkServer::cLinkServer* server, const fwk::s_string& logicalName,
                          std::string& error) override;
    bool OpenFirewall(linkServer::cLinkServer* server, const std::string& logicDev,
                      unsigned short port, const std::string& protocol,
                      std::string& error) override;
    bool CloseFirewall(linkServer::cLinkServer* server, const std::string& logicDev,
                       unsigned short port, const std::string& protocol,
                       std::string& error) override;
    void OnConnect(linkServer::cLinkServer* server) override;

private:
    // The board's devices and the address each file holds (empty when none).
    static std::map<std::string, std::string> ReadDevices();

    void OnSocketConnect(fwk::cMsg& msg);
    void OnSocketClose(fwk::cMsg& msg);
    void OnWatchDevices(fwk::cMsg& msg);

    peers::cStubTable<linkServer::cLinkServer> m_stubs;
    fwk::cTimer m_watch;
    std::map<std::string, std::string> m_devices;
    // Started interfaces: logical name to device.
    std::map<std::string, std::string> m_interfaces;
};

} // namespace linkward
