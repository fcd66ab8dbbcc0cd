/*
 * Wraps the relay manager's configuration as a record: the binary form puts a version before it,
 * while the XML form and the texts are left to the configuration itself.
 */
#include "kmb/ccKmbRelayConfig.h"

namespace kmb {

bool ccKmbRelayConfig::Serialize(fwk::cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && m_config.Serialize(buffer);
}

bool ccKmbRelayConfig::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(buffer, "903") && m_config.Deserialize(buffer);
}

bool ccKmbRelayConfig::Serialize(xmlNode*& node, const char* /*name*/) const {
    // No element is created here, so the caller must supply the one to fill, and `name` has no
    // use.
    return node != nullptr && m_config.Serialize(node, "");
}

bool ccKmbRelayConfig::Deserialize(xmlNode*& node, std::string& error) {
    return node != nullptr && m_config.Deserialize(node, error);
}

std::string ccKmbRelayConfig::ToString(const std::string& format) const {
    return format == "SI" ? m_config.ToString(format)
                          : TypeInfo() + " " + m_config.ToString(format);
}

} // namespace kmb
