/*
 * Implements the Ethernet payload that client and server exchange: its device check, its byte form
 * and its text form. The byte form is a version header followed by the fields in a fixed order,
 * which Serialize and Deserialize must share.
 */
#include "linkio/ccNetEthernetInterface.h"

#include "AcceptVersion.h"
#include "board/board.h"
#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"

namespace linkIO {

// Constructed when the library loads, which registers the type with the framework before main
// runs.
fwk::RegisterObject<ccNetEthernetInterface> r_ccNetEthernetInterface;

ccNetEthernetInterface::ccNetEthernetInterface() {
    m_ip4.InitFromString("", 0);
    m_netmask.InitFromString("", 0);
    m_gateway.InitFromString("", 0);
    m_dnsServer1.InitFromString("", 0);
    m_dnsServer2.InitFromString("", 0);
}

bool ccNetEthernetInterface::IsValid(std::string& error) const {
    // Only a missing device writes to `error`; success leaves it as it was.
    if (!board::EthExists(m_physicalInterface)) {
        error = m_physicalInterface.str() + " does not exists";
    }
    return error.empty();
}

bool ccNetEthernetInterface::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    // The chain stops at the first field that fails, so on false the buffer may hold a partial
    // object.
    return m_logicalName.Serialize(buffer) && m_physicalInterface.Serialize(buffer) &&
           m_mode.Serialize(buffer) && m_ip4.Serialize(buffer) && m_netmask.Serialize(buffer) &&
           m_gateway.Serialize(buffer) && m_dnsServer1.Serialize(buffer) &&
           m_dnsServer2.Serialize(buffer);
}

bool ccNetEthernetInterface::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!AcceptVersion(*this, buffer, __FILE__, __LINE__)) {
        return false;
    }
    // A failure midway leaves the earlier fields already overwritten, so the object should be
    // discarded on false. A new field needs the same place in both chains.
    return m_logicalName.Deserialize(buffer) && m_physicalInterface.Deserialize(buffer) &&
           m_mode.Deserialize(buffer) && m_ip4.Deserialize(buffer) &&
           m_netmask.Deserialize(buffer) && m_gateway.Deserialize(buffer) &&
           m_dnsServer1.Deserialize(buffer) && m_dnsServer2.Deserialize(buffer);
}

std::string ccNetEthernetInterface::ToString(const std::string& format) const {
    // Any format other than "SI" gives the long form, which starts with the type information.
    const bool isShort = format == "SI";
    // The short form writes the DNS servers with the caller's format word.
    const std::string dnsFormat = isShort ? format : "";
    std::string text =
        isShort ? "ccNetEthernetInterface: locicalName="
                : "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + " locicalName=";
    text += m_logicalName.str();
    text += " physicalInterface=" + m_physicalInterface.str();
    text += " mode=" + m_mode.str();
    text += " ip4=" + m_ip4.ToString("") + "/" + m_netmask.ToString("");
    text += " gateway=" + m_gateway.ToString("");
    text += " dnsserver1=" + m_dnsServer1.ToString(dnsFormat);
    text += " dnsserver2=" + m_dnsServer2.ToString(dnsFormat);
    return text;
}

} // namespace linkIO
