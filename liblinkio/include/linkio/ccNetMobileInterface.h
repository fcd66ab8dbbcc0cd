#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_list_string.h"
#include "fwk/s_string.h"

#include <string>
#include <vector>

namespace linkIO {

// A mobile (cellular) interface for the network service to start or stop. The
// PIN and the password are the caller's; text forms show them masked.
class ccNetMobileInterface : public fwk::ISerialize {
public:
    ccNetMobileInterface() = default;

    void SetLogicalName(const std::string& name) { m_logicalName = name; }
    void SetMode(const std::string& mode) { m_mode = mode; }
    void SetApn(const std::string& apn) { m_apn = apn; }
    void SetPin(const std::string& pin) { m_pin = pin; }
    void SetUser(const std::string& user) { m_user = user; }
    void SetPassword(const std::string& password) { m_password = password; }
    void SetIcmpInterval(int interval) { m_icmpInterval = static_cast<unsigned int>(interval); }
    // Replaces the servers. At most 65535 fit the byte form.
    void SetIcmpServers(const std::vector<std::string>& servers);

    // Every mobile interface is accepted here; the network service checks it.
    bool IsValid(std::string& error) const;

    static std::string sTypeName() { return "ccNetMobileInterface"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_logicalName;
    fwk::s_string m_mode = "3G";
    fwk::s_string m_apn;
    fwk::s_string m_pin;
    fwk::s_string m_user;
    fwk::s_string m_password;
    fwk::s_basic_int<unsigned int> m_icmpInterval;
    fwk::s_list_string m_icmpServers;
};

} // namespace linkIO
