/*
 * Carries the settings of one HAN session between client and service as a serializable object.
 * cHanClient fills a profile through the setters and sends it with the set-session request;
 * cHanServer takes it out of the message and passes it to its protocol. The setters store what
 * they get without checks, so validation is up to the caller.
 */
#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"

#include <string>

namespace homeIO {

// One HAN session profile. Writes version 2; reads version 2 and the older
// version 1 form (id, protocol, enable, port).
class ccHanProfile : public fwk::ISerialize {
public:
    ccHanProfile();

    void SetId(const std::string& id) { m_id = id; }
    const std::string& GetId() const { return m_id; }
    void SetDescription(const std::string& description) { m_description = description; }
    const std::string& GetDescription() const { return m_description; }
    void SetProtocol(const std::string& protocol) { m_protocol = protocol; }
    void SetEnable(bool enable) { m_enable = enable; }
    bool GetEnable() const { return m_enable; }
    // The range is 0 to 65535. A larger integer is narrowed before it gets here: 70000 would
    // arrive as 4464.
    void SetPort(unsigned short port) { m_port = port; }
    unsigned short GetPort() const { return m_port; }
    void SetIp4Address(const fwk::s_socket_addr& address) { m_ip4Address = address; }
    const fwk::s_socket_addr& GetIp4Address() const { return m_ip4Address; }
    void SetWanId(const std::string& wanId) { m_wanId = wanId; }
    const std::string& GetWanId() const { return m_wanId; }

    static std::string sTypeName() { return "ccHanProfile"; }
    int Version() const override { return 2; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // A version 1 buffer holds no description, IP4 address or WAN id, so those three cannot come
    // from it.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_id;
    fwk::s_string m_description;
    fwk::s_string m_protocol;
    // A profile is enabled unless SetEnable(false) is called or the buffer read says otherwise.
    fwk::s_bool m_enable = true;
    fwk::s_basic_int<unsigned short> m_port;
    fwk::s_socket_addr m_ip4Address;
    fwk::s_string m_wanId;
};

} // namespace homeIO
