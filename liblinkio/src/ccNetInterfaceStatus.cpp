/*
 * Carries the state of a network interface as bytes and as text. Writing puts the version header
 * before name, up flag, address and stats, and reading must take them in that same order. A
 * refused version leaves the object as it was.
 */
#include "linkio/ccNetInterfaceStatus.h"

#include "AcceptVersion.h"
#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"

namespace linkIO {

fwk::RegisterObject<ccNetInterfaceStatus> r_ccNetInterfaceStatus;

ccNetInterfaceStatus::ccNetInterfaceStatus() {
    m_ip4.InitFromString("", 0);
}

bool ccNetInterfaceStatus::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_logicalName.Serialize(buffer) && m_up.Serialize(buffer) && m_ip4.Serialize(buffer) &&
           m_stats.Serialize(buffer);
}

bool ccNetInterfaceStatus::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!AcceptVersion(*this, buffer, __FILE__, __LINE__)) {
        return false;
    }
    // A field that cannot be read stops the chain, but those already read keep their new values.
    return m_logicalName.Deserialize(buffer) && m_up.Deserialize(buffer) &&
           m_ip4.Deserialize(buffer) && m_stats.Deserialize(buffer);
}

std::string ccNetInterfaceStatus::ToString(const std::string& format) const {
    const bool isShort = format == "SI";
    std::string text =
        isShort ? "ccNetInterfaceStatus: locicalName="
                : "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + " locicalName=";
    text += m_logicalName.str();
    text += std::string(" up=") + (m_up ? "YES" : "NO");
    text += " ip4=" + m_ip4.ToString("");
    // Only "SI" lists the stats.
    if (isShort) {
        text += " stats=" + m_stats.ToString("");
    }
    return text;
}

} // namespace linkIO
