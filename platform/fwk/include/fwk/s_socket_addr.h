#pragma once

#include "fwk/ISerialize.h"

namespace fwk {

// An IPv4 address text and a port. Byte form: version header, the address as
// s_string, the port as s_basic_int<unsigned short>. Text form: the address, or
// with the format "full" the address, ":" and the port.
class s_socket_addr : public ISerialize {
public:
    s_socket_addr() = default;
    s_socket_addr(const std::string& address, unsigned short port) { InitFromString(address, port); }
    s_socket_addr(const s_socket_addr&) = default;
    s_socket_addr& operator=(const s_socket_addr&) = default;

    // Takes the address text and port; a text of the form "address:port" also sets
    // the port. The text is kept as given; IsValid tells whether it is usable.
    // False when a port after ":" is no number from 0 to 65535.
    bool InitFromString(const std::string& text, unsigned short port = 0);
    // True for a dotted IPv4 address other than 0.0.0.0.
    bool IsValid() const;

    const std::string& GetAddress() const { return m_address; }
    unsigned short GetPort() const { return m_port; }
    void SetPort(unsigned short port) { m_port = port; }

    static std::string sTypeName() { return "s_socket_addr"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    friend bool operator==(const s_socket_addr& a, const s_socket_addr& b) {
        return a.m_address == b.m_address && a.m_port == b.m_port;
    }
    friend bool operator!=(const s_socket_addr& a, const s_socket_addr& b) { return !(a == b); }

private:
    std::string m_address;
    unsigned short m_port = 0;
};

} // namespace fwk
