/*
 * Writes, reads and prints a firewall port payload: device, port and protocol. Reading mirrors
 * writing, version header first and then the same three fields in the same order, so the two
 * chains must change together. The text form passes the caller's format word on to the port alone.
 */
#include "linkio/ccNetFirewallPort.h"

#include "AcceptVersion.h"
#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"

namespace linkIO {

fwk::RegisterObject<ccNetFirewallPort> r_ccFirewallPort;

bool ccNetFirewallPort::IsValid(std::string& error) const {
    error.clear();
    return true;
}

bool ccNetFirewallPort::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    // Stops at the first field that fails; nothing here takes the earlier ones back out.
    return m_logicDev.Serialize(buffer) && m_ipPort.Serialize(buffer) &&
           m_protokoll.Serialize(buffer);
}

bool ccNetFirewallPort::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!AcceptVersion(*this, buffer, __FILE__, __LINE__)) {
        return false;
    }
    return m_logicDev.Deserialize(buffer) && m_ipPort.Deserialize(buffer) &&
           m_protokoll.Deserialize(buffer);
}

std::string ccNetFirewallPort::ToString(const std::string& format) const {
    std::string text = format == "SI"
                           ? "ccNetFirewallPort: LogicDev="
                           : "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + " LogicDev=";
    text += m_logicDev.str();
    text += " port=" + m_ipPort.ToString(format);
    text += " Protokoll=" + m_protokoll.str();
    return text;
}

} // namespace linkIO
