#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"

#include <string>

namespace linkIO {

// An Ethernet interface for the network service to start or stop.
class ccNetEthernetInterface : public fwk::ISerialize {
public:
    ccNetEthernetInterface();

    void SetLogicalName(const std::string& name) { m_logicalName = name; }
    const std::string& GetLogicalName() const { return m_logicalName; }
    void SetPhysicalInterface(const std::string& device) { m_physicalInterface = device; }
    const std::string& GetPhysicalInterface() const { return m_physicalInterface; }
    void SetMode(const std::string& mode) { m_mode = mode; }
    const std::string& GetMode() const { return m_mode; }
    void SetIp4(const fwk::s_socket_addr& address) { m_ip4 = address; }
    const fwk::s_socket_addr& GetIp4() const { return m_ip4; }
    void SetNetmask(const fwk::s_socket_addr& netmask) { m_netmask = netmask; }
    const fwk::s_socket_addr& GetNetmask() const { return m_netmask; }
    void SetGateway(const fwk::s_socket_addr& gateway) { m_gateway = gateway; }
    const fwk::s_socket_addr& GetGateway() const { return m_gateway; }
    void SetDNSServer1(const fwk::s_socket_addr& server) { m_dnsServer1 = server; }
    const fwk::s_socket_addr& GetDNSServer1() const { return m_dnsServer1; }
    void SetDNSServer2(const fwk::s_socket_addr& server) { m_dnsServer2 = server; }
    const fwk::s_socket_addr& GetDNSServer2() const { return m_dnsServer2; }

    // True when the board has an Ethernet device of the physical interface's name;
    // otherwise `error` becomes "<device> does not exists". A non-empty `error` on
    // entry is kept and makes the result false.
    bool IsValid(std::string& error) const;

    static std::string sTypeName() { return "ccNetEthernetInterface"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_logicalName;
    fwk::s_string m_physicalInterface;
    fwk::s_string m_mode;
    fwk::s_socket_addr m_ip4;
    fwk::s_socket_addr m_netmask;
    fwk::s_socket_addr m_gateway;
    fwk::s_socket_addr m_dnsServer1;
    fwk::s_socket_addr m_dnsServer2;
};

} // namespace linkIO
