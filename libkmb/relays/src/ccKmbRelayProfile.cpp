/*
 * Stores a relay manager configuration as a profile and links it with the host. The field methods
 * add the configuration to what the base class keeps, and the XML reader rebuilds a profile from
 * its id and its "relayMgr-config" child. HostValidate puts a configuration to the host for
 * judgement, and HostStored tells the host of the one now held.
 */
#include "kmb/ccKmbRelayProfile.h"

#include "kmb/cKmbProcessor.h"
#include "treekit/xml.h"

namespace kmb {

// The default profile carries a fixed placeholder id until another one is set, as the XML reader
// does with the "id" attribute.
ccKmbRelayProfile::ccKmbRelayProfile() : ccKmbRelayProfile("generic-relayProfile") {}

ccKmbRelayProfile::ccKmbRelayProfile(const std::string& id)
    : cKmbProfile(sTypeName(), id, "generic Relay Profile", kTable, "relayProfile") {}

bool ccKmbRelayProfile::SerializeFields(fwk::cSerializeBuffer& buffer) const {
    return m_relaisConfig.Serialize(buffer);
}

bool ccKmbRelayProfile::DeserializeFields(fwk::cSerializeBuffer& buffer) {
    return m_relaisConfig.Deserialize(buffer);
}

bool ccKmbRelayProfile::SerializeXmlFields(xmlNode* node) const {
    // No text child: the configuration's reader takes any child it does not know,
    // an empty text too, for an error.
    xmlNode* config = xmlNewChild(node, nullptr, BAD_CAST "relayMgr-config", nullptr);
    m_relaisConfig.Serialize(config, "");
    return true;
}

bool ccKmbRelayProfile::Deserialize(xmlNode*& node, std::string& error) {
    const int version = node != nullptr ? DeserializeVersion(node) : -1;
    if (!IsVersion(version, Version())) {
        // Only the low byte is shown, so the -1 of a null node reads as 255.
        error = "invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    std::string id;
    // A profile cannot be read without its id.
    if (!xml::xmlAttrGetContentByName(node, id, "id")) {
        return false;
    }
    SetObjectId(id);
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string ignored;
        if (xml::xmlNodeGetContentByName(child, ignored, "relayMgr-config")) {
            m_relaisConfig.Deserialize(child, error);
        }
    }
    // The description is not taken from the XML: it ends up empty, not as the constructor's text.
    SetDescription("");
    return Validate(error);
}

// Accepts every profile; the configuration is judged by the host in HostValidate.
bool ccKmbRelayProfile::Validate(std::string& /*error*/) {
    return true;
}

std::string ccKmbRelayProfile::ToString(const std::string& format) const {
    return TypeInfo() + ", id=" + GetObjectId() + ", description=" + GetDescription() + " " +
           m_relaisConfig.ToString(format);
}

bool ccKmbRelayProfile::HostValidate(std::string& error) {
    // The host gives only yes or no, so a refusal comes back with an empty error text.
    error.clear();
    return GetKmbProcessor()->GetProtocol()->ValidateRelaisConfig(GetObjectId(), GetDescription(),
                                                                  m_relaisConfig);
}

void ccKmbRelayProfile::HostStored() {
    GetKmbProcessor()->GetProtocol()->RelaisConfigChanged(m_relaisConfig);
}

} // namespace kmb
