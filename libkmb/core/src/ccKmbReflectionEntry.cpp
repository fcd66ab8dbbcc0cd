/*
 * Carries the type, id and description of one object as a small record that can be written to a
 * buffer, an XML element or text. Reading back is done from the buffer only.
 */
#include "kmb/ccKmbReflectionEntry.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"
#include "treekit/xml.h"

namespace kmb {

bool ccKmbReflectionEntry::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_type.Serialize(buffer) && m_id.Serialize(buffer) && m_description.Serialize(buffer);
}

bool ccKmbReflectionEntry::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, 1)) {
        FWK_TRACE("KMBOBJECT", "905", 1,
                  "ccKmbReflectionEntry::Deserialize invalid version " +
                      std::to_string(version & 0xFF),
                  "");
        return false;
    }
    // The members are filled directly, so after a failed read the entry can hold a mix of new and
    // old values and should not be used.
    return m_type.Deserialize(buffer) && m_id.Deserialize(buffer) &&
           m_description.Deserialize(buffer);
}

bool ccKmbReflectionEntry::Serialize(xmlNode*& node, const char* name) const {
    // The caller must supply the element; this method fills it in but does not create it.
    if (node == nullptr) {
        return false;
    }
    node->type = XML_ELEMENT_NODE;
    // A null or empty name falls back to "reflection"; the null test has to come first because the
    // second test reads through the pointer.
    xml::xmlNodeSetName(node, name != nullptr && *name != '\0' ? name : "reflection");
    SerializeVersion(node);
    xml::xmlNodeAddAttr(node, "id", m_id);
    xml::xmlNodeAddChild(node, "type", m_type);
    xml::xmlNodeAddChild(node, "description", m_description);
    return true;
}

bool ccKmbReflectionEntry::Deserialize(xmlNode*& /*node*/, std::string& error) {
    error = "not implemented";
    return false;
}

std::string ccKmbReflectionEntry::ToString(const std::string& format) const {
    if (format == "SI") {
        return "type=" + m_type.str() + "\r\nid=" + m_id.str() +
               "\r\ndescription=" + m_description.str();
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + " type=" + m_type.str() +
           ", id=" + m_id.str() + ", description=" + m_description.str();
}

} // namespace kmb
