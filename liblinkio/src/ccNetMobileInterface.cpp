/*
 * Carries the settings of a mobile interface as bytes and as text. Both byte directions share one
 * order: version header, name, mode, access data, then the ICMP interval and servers. The byte
 * form holds PIN and password as they are, while the text form passes both through Masked first.
 */
#include "linkio/ccNetMobileInterface.h"

#include "AcceptVersion.h"
#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"

namespace linkIO {

fwk::RegisterObject<ccNetMobileInterface> r_ccNetMobileInterface;

namespace {
// A secret shows as a fixed mask when set, so its length is not given away either.
std::string Masked(const fwk::s_string& secret) {
    return secret.empty() ? "" : "****";
}
} // namespace

void ccNetMobileInterface::SetIcmpServers(const std::vector<std::string>& servers) {
    // Clearing first makes each call replace the list instead of adding to it.
    m_icmpServers.clear();
    for (const std::string& server : servers) {
        m_icmpServers.push_back(fwk::s_string(server));
    }
}

bool ccNetMobileInterface::IsValid(std::string& error) const {
    error.clear();
    return true;
}

bool ccNetMobileInterface::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    // The server list comes last, so when it refuses to be written, as with 65536 entries, the
    // fields before it are already in the buffer.
    return m_logicalName.Serialize(buffer) && m_mode.Serialize(buffer) && m_apn.Serialize(buffer) &&
           m_pin.Serialize(buffer) && m_user.Serialize(buffer) && m_password.Serialize(buffer) &&
           m_icmpInterval.Serialize(buffer) && m_icmpServers.Serialize(buffer);
}

bool ccNetMobileInterface::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!AcceptVersion(*this, buffer, __FILE__, __LINE__)) {
        return false;
    }
    return m_logicalName.Deserialize(buffer) && m_mode.Deserialize(buffer) &&
           m_apn.Deserialize(buffer) && m_pin.Deserialize(buffer) && m_user.Deserialize(buffer) &&
           m_password.Deserialize(buffer) && m_icmpInterval.Deserialize(buffer) &&
           m_icmpServers.Deserialize(buffer);
}

std::string ccNetMobileInterface::ToString(const std::string& format) const {
    std::string text =
        format == "SI" ? "ccNetMobileInterface: locicalName="
                       : "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + " locicalName=";
    text += m_logicalName.str();
    text += " mode=" + m_mode.str();
    text += " apn=" + m_apn.str();
    // An unset PIN prints as nothing, so the text still tells set from unset.
    text += " pin=" + Masked(m_pin);
    text += " user=" + m_user.str();
    text += " password=" + Masked(m_password);
    text += " icmp=" + m_icmpServers.ToString(format);
    return text;
}

} // namespace linkIO
