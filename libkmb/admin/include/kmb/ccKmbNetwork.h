#pragma once

#include "kmb/cKmbProfile.h"
#include "kmb/cKmbProfileFolder.h"

#include "fwk/s_bool.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"

namespace kmb {

// The configuration of the box's one HAN-side network interface, "han-cls": an
// addressing mode, an IPv4 address with netmask and gateway, and up to two DNS
// servers. It may be changed, never removed.
class ccKmbNetworkProfile : public cKmbProfile {
public:
    ccKmbNetworkProfile();
    // Also sets the defaults of InitDefault.
    explicit ccKmbNetworkProfile(const std::string& id);

    static std::string sTypeName() { return "ccKmbNetworkProfile"; }
    std::string TypeName() const override { return sTypeName(); }

    // Mode empty, enabled, address, gateway and DNS servers unset, netmask
    // 255.255.255.0.
    void InitDefault();
    bool GetEnable() const { return m_enable; }
    void SetEnable(bool enable) { m_enable = enable; }
    std::string GetMode() const { return m_mode.str(); }
    void SetMode(const std::string& mode) { m_mode = mode; }
    const fwk::s_socket_addr& GetIp4() const { return m_ip4; }
    const fwk::s_socket_addr& GetNetmask() const { return m_netmask; }
    const fwk::s_socket_addr& GetGateway() const { return m_gateway; }
    const fwk::s_socket_addr& GetDNSServer1() const { return m_dns1; }
    const fwk::s_socket_addr& GetDNSServer2() const { return m_dns2; }

    using cKmbProfile::Deserialize;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;
    // Only "han-cls"; a loopback gateway or DNS server is taken as unset.
    bool Validate(std::string& error) override;
    // Hands the stored settings to the host; public for a store that tells the host
    // only after its commit.
    void HostStored() override;

protected:
    const char* DefaultElement() const override { return "network-profile"; }
    const char* VersionTraceId() const override { return "904"; }
    bool SerializeFields(fwk::cSerializeBuffer& buffer) const override;
    bool DeserializeFields(fwk::cSerializeBuffer& buffer) override;
    bool SerializeXmlFields(xmlNode* node) const override;
    bool HostValidate(std::string& error) override;
    std::string RemoveRefusal() const override;

private:
    fwk::s_bool m_enable;
    fwk::s_string m_mode;
    fwk::s_socket_addr m_ip4;
    fwk::s_socket_addr m_netmask;
    fwk::s_socket_addr m_gateway;
    fwk::s_socket_addr m_dns1;
    fwk::s_socket_addr m_dns2;
};

// The network profile folder.
class ccKmbNetwork : public cKmbProfileFolder {
public:
    ccKmbNetwork();
    static std::string sTypeName() { return "ccKmbNetwork"; }
    std::string TypeName() const override { return sTypeName(); }

protected:
    const char* DefaultElement() const override { return "network"; }
    const char* VersionTraceId() const override { return "903"; }
    cKmbObject* AsProfile(fwk::ISerialize* object) const override;
};

} // namespace kmb
