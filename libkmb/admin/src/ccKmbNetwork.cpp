#include "kmb/ccKmbNetwork.h"

#include "kmb/cKmbProcessor.h"

#include "treekit/xml.h"

namespace kmb {

namespace {
const char* const kTable = "networkprofiles";
const char* const kUnset = "0.0.0.0";
} // namespace

ccKmbNetworkProfile::ccKmbNetworkProfile()
    : cKmbProfile(sTypeName(), "generic-NetworkProfile", "generic Network Profile", kTable,
                  "networkProfile") {}

ccKmbNetworkProfile::ccKmbNetworkProfile(const std::string& id)
    : cKmbProfile(sTypeName(), id, "generic Network Profile", kTable, "networkProfile") {
    InitDefault();
}

// Runs in the constructor that takes an id and again before a document is read, so no setting of
// an earlier document remains. The mode starts empty and not as FIXEDIP, so a profile with
// defaults shows no addresses in its XML.
void ccKmbNetworkProfile::InitDefault() {
    m_enable = true;
    m_mode = "";
    m_ip4 = fwk::s_socket_addr(kUnset, 0);
    m_netmask = fwk::s_socket_addr("255.255.255.0", 0);
    m_gateway = fwk::s_socket_addr(kUnset, 0);
    m_dns1 = fwk::s_socket_addr(kUnset, 0);
    m_dns2 = fwk::s_socket_addr(kUnset, 0);
}

bool ccKmbNetworkProfile::SerializeFields(fwk::cSerializeBuffer& buffer) const {
    // The order is the stored format: DeserializeFields must read the same fields in the same
    // order. The chain stops at the first field that fails.
    return m_enable.Serialize(buffer) && m_mode.Serialize(buffer) && m_ip4.Serialize(buffer) &&
           m_netmask.Serialize(buffer) && m_gateway.Serialize(buffer) && m_dns1.Serialize(buffer) &&
           m_dns2.Serialize(buffer);
}

bool ccKmbNetworkProfile::DeserializeFields(fwk::cSerializeBuffer& buffer) {
    return m_enable.Deserialize(buffer) && m_mode.Deserialize(buffer) &&
           m_ip4.Deserialize(buffer) && m_netmask.Deserialize(buffer) &&
           m_gateway.Deserialize(buffer) && m_dns1.Deserialize(buffer) &&
           m_dns2.Deserialize(buffer);
}

bool ccKmbNetworkProfile::SerializeXmlFields(xmlNode* node) const {
    // The enable flag has no XML element, so reading a document leaves it at its default, true.
    xml::xmlNodeAddChild(node, "mode", m_mode.str());
    // Only a fixed address has addresses to show.
    if (m_mode.str() != "FIXEDIP") {
        return true;
    }
    xml::xmlNodeAddChild(node, "ip4", m_ip4.ToString(""));
    xml::xmlNodeAddChild(node, "netmask", m_netmask.ToString(""));
    if (m_gateway.IsValid()) {
        xml::xmlNodeAddChild(node, "gateway", m_gateway.ToString(""));
    }
    // Both servers share one element name, so only their order tells them apart. If just the
    // second is set, it is written alone, and a reader puts it into the first slot.
    for (const fwk::s_socket_addr* dns : {&m_dns1, &m_dns2}) {
        if (dns->IsValid()) {
            xml::xmlNodeAddChild(node, "dnsserver", dns->ToString(""));
        }
    }
    return true;
}

bool ccKmbNetworkProfile::Deserialize(xmlNode*& node, std::string& error) {
    error.clear();
    if (node == nullptr) {
        error = "no xml node for network-profile";
        return false;
    }
    const int version = DeserializeVersion(node);
    if (!IsVersion(version, 1)) {
        error = "invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    InitDefault();
    std::string id;
    if (xml::xmlAttrGetContentByName(node, id, "id")) {
        SetObjectId(id);
        SetDescription("");
        for (xmlNode* child = node->children; child != nullptr; child = child->next) {
            std::string text;
            if (xml::xmlNodeGetContentByName(child, text, "description")) {
                SetDescription(text);
            } else if (xml::xmlNodeGetContentByName(child, text, "mode")) {
                m_mode = text;
            } else if (xml::xmlNodeGetContentByName(child, text, "ip4")) {
                m_ip4.InitFromString(text);
            } else if (xml::xmlNodeGetContentByName(child, text, "netmask")) {
                m_netmask.InitFromString(text);
            } else if (xml::xmlNodeGetContentByName(child, text, "gateway")) {
                m_gateway.InitFromString(text);
            } else if (xml::xmlNodeGetContentByName(child, text, "dnsserver")) {
                // Servers fill the slots in document order, and a slot counts as free while its
                // address is not valid. Two valid entries therefore fit, and a third ends the read
                // with an error.
                if (!m_dns1.IsValid()) {
                    m_dns1.InitFromString(text);
                } else if (!m_dns2.IsValid()) {
                    m_dns2.InitFromString(text);
                } else {
                    error = "No more than 2 DNS servers are supported";
                    return false;
                }
            }
        }
    }
    return Validate(error);
}

bool ccKmbNetworkProfile::Validate(std::string& error) {
    // A single id is accepted, so a profile that still has the generic id of the default
    // constructor fails here.
    if (GetObjectId() != "han-cls") {
        error = "invalid object-id '" + GetObjectId() + "'";
        return false;
    }
    for (fwk::s_socket_addr* address : {&m_gateway, &m_dns1, &m_dns2}) {
        if (address->ToString("") == "127.0.0.1") {
            address->InitFromString(kUnset);
        }
    }
    return true;
}

std::string ccKmbNetworkProfile::ToString(const std::string& format) const {
    if (format == "SI") {
        return "ccKmbNetworkProfile " + m_mode.str();
    }
    return TypeInfo() + " " + m_mode.str();
}

bool ccKmbNetworkProfile::HostValidate(std::string& error) {
    error.clear();
    return GetKmbProcessor()->GetProtocol()->ValidateNetworkInterface(
        GetObjectId(), m_enable, m_mode, m_ip4, m_netmask, m_gateway, m_dns1, m_dns2, error);
}

void ccKmbNetworkProfile::HostStored() {
    GetKmbProcessor()->GetProtocol()->SetNetworkInterface(GetObjectId(), m_enable, m_mode, m_ip4,
                                                          m_netmask, m_gateway, m_dns1, m_dns2);
}

std::string ccKmbNetworkProfile::RemoveRefusal() const {
    return "network profile '" + GetObjectId() + "' not removable";
}

ccKmbNetwork::ccKmbNetwork()
    : cKmbProfileFolder(sTypeName(), "network", "Network Profile Folder",
                        {kTable, "905", 1, "network", "networkProfile",
                         "no networkProfile in request", "network"}) {}

cKmbObject* ccKmbNetwork::AsProfile(fwk::ISerialize* object) const {
    return dynamic_cast<ccKmbNetworkProfile*>(object);
}

} // namespace kmb
