#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"

#include <string>

namespace linkIO {

// A firewall port for the network service to open or close.
class ccNetFirewallPort : public fwk::ISerialize {
public:
    ccNetFirewallPort() = default;

    void SetLogicDev(const std::string& device) { m_logicDev = device; }
    const std::string& GetLogicDev() const { return m_logicDev; }
    void SetIpPort(fwk::s_basic_int<unsigned short> port) { m_ipPort = port; }
    fwk::s_basic_int<unsigned short> GetIpPort() const { return m_ipPort; }
    void SetProtokoll(const std::string& protocol) { m_protokoll = protocol; }
    const std::string& GetProtokoll() const { return m_protokoll; }

    // Every port and protocol word is accepted here: the network service, which
    // turns them into firewall rules, is the one that checks them.
    bool IsValid(std::string& error) const;

    static std::string sTypeName() { return "ccNetFirewallPort"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_logicDev;
    fwk::s_basic_int<unsigned short> m_ipPort;
    fwk::s_string m_protokoll;
};

} // namespace linkIO
