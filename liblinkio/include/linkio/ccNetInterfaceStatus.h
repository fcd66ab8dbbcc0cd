#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_bool.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"

#include <string>

namespace linkIO {

// The state of an interface that went up or down. Receivers tell up from down by
// the message name, so the flag has no getter.
class ccNetInterfaceStatus : public fwk::ISerialize {
public:
    ccNetInterfaceStatus();

    void SetLogicalName(const std::string& name) { m_logicalName = name; }
    const std::string& GetLogicalName() const { return m_logicalName; }
    void SetUp(bool up) { m_up = up; }
    void SetIp4(const fwk::s_socket_addr& address) { m_ip4 = address; }
    const fwk::s_socket_addr& GetIp4() const { return m_ip4; }
    // Takes a copy of the whole map. At most 65535 entries fit the byte form.
    void SetStats(const fwk::s_map_string_string& stats) { m_stats = stats; }
    const fwk::s_map_string_string& GetStats() const { return m_stats; }

    static std::string sTypeName() { return "ccNetInterfaceStatus"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_logicalName;
    fwk::s_bool m_up;
    fwk::s_socket_addr m_ip4;
    fwk::s_map_string_string m_stats;
};

} // namespace linkIO
