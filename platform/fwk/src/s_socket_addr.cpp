/*
 * Holds an address as text together with a port, and reads and writes both. Parsing does not judge
 * the address; IsValid does that separately.
 */
#include "fwk/s_socket_addr.h"

#include "fwk/cHelper.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"

#include <arpa/inet.h>

namespace fwk {

// "gate:80" gives address "gate" and port 80, while "gate" alone takes the port passed in. A bad
// port leaves the object unchanged.
bool s_socket_addr::InitFromString(const std::string& text, unsigned short port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        m_address = text;
        m_port = port;
        return true;
    }
    unsigned int parsed = 0;
    // Parsed into a wider type so that 65536 is refused instead of wrapping to 0.
    if (!cHelper::StringToNum(text.substr(colon + 1), parsed) || parsed > 65535) {
        return false;
    }
    m_address = text.substr(0, colon);
    m_port = static_cast<unsigned short>(parsed);
    return true;
}

// Accepts dotted IPv4 text only; host names and the all-zero address fail.
bool s_socket_addr::IsValid() const {
    in_addr address{};
    return inet_pton(AF_INET, m_address.c_str(), &address) == 1 && address.s_addr != 0;
}

bool s_socket_addr::Serialize(cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    s_string(m_address).Serialize(buffer);
    s_basic_int<unsigned short>(m_port).Serialize(buffer);
    return true;
}

bool s_socket_addr::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    // Read into locals, so a failure at the port does not leave a new address with the old port.
    s_string address;
    s_basic_int<unsigned short> port;
    if (!address.Deserialize(buffer) || !port.Deserialize(buffer)) {
        return false;
    }
    m_address = address;
    m_port = port;
    return true;
}

std::string s_socket_addr::ToString(const std::string& format) const {
    return format == "full" ? m_address + ":" + std::to_string(m_port) : m_address;
}

} // namespace fwk
