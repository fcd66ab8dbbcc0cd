/*
 * Moves a role between memory and its byte and XML forms, and renders it as text. Both forms start
 * with a version, which the readers check before they take any field. The byte form depends on
 * field order alone, while the XML form finds its fields by element name. The set of rights
 * handles its own part in each form, called from here after the role's other fields when writing.
 */
#include "accessio/accessio.h"

#include "AccessForms.h"

#include "fwk/cHelper.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"
#include "treekit/xml.h"

namespace accessIO {

Role::Role(const std::string& roleName, bool systemDefined)
    : m_roleName(roleName), m_systemDefined(systemDefined) {}

// The order is version, name, system-defined flag, priority, rights, and Deserialize reads in the
// same order; a change to one needs the same change in the other. The chain stops at the first
// failed write, with the earlier fields already handed to the buffer.
bool Role::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return fwk::s_string(m_roleName).Serialize(buffer) &&
           fwk::s_bool(m_systemDefined).Serialize(buffer) &&
           fwk::s_basic_int<unsigned char, 1>(m_priority).Serialize(buffer) &&
           m_rights.Serialize(buffer);
}

bool Role::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, 1)) {
        if (version >= 0) {
            form::TraceInvalidVersion("Role", version);
        }
        return false;
    }
    // These fields are read into locals and assigned after the last read succeeds, so a buffer
    // that ends early leaves them unchanged. The rights are read straight into the member.
    fwk::s_string roleName;
    fwk::s_bool systemDefined;
    fwk::s_basic_int<unsigned char, 1> priority;
    if (!roleName.Deserialize(buffer) || !systemDefined.Deserialize(buffer) ||
        !priority.Deserialize(buffer) || !m_rights.Deserialize(version, buffer)) {
        return false;
    }
    m_roleName = roleName;
    m_systemDefined = systemDefined;
    m_priority = priority;
    return true;
}

bool Role::Serialize(xmlNode*& node, const char* name) const {
    if (!form::NameElement(node, name, "role-profile")) {
        return false;
    }
    SerializeVersion(node);
    xml::xmlNodeAddChild(node, "role-name", m_roleName);
    xml::xmlNodeAddChild(node, "system-defined", form::FlagText(m_systemDefined));
    xml::xmlNodeAddChild(node, "priority", fwk::FormatString("%i", m_priority));
    xmlNode* rights = form::AddElement(node, "user-right-set");
    return m_rights.Serialize(rights, nullptr);
}

// Children may come in any order. One that is absent leaves its field as it was, a repeated one
// overwrites the earlier, and an unknown one is skipped. Fields are set as they are met, so after
// a false return those read before the bad child keep their new values.
bool Role::Deserialize(xmlNode*& node, std::string& reason) {
    if (!form::BeginProfileRead(*this, node, "Role", reason)) {
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        bool read = false;
        if (xml::xmlNodeGetContentByName(child, text, "role-name")) {
            m_roleName = text;
        } else if (form::ReadSystemDefined(child, m_systemDefined, read, reason)) {
            if (!read) {
                return false;
            }
        } else if (xml::xmlNodeGetContentByName(child, text, "priority")) {
            unsigned int priority = 0;
            if (!fwk::cHelper::StringToNum(text, priority)) {
                reason = "priority invalid";
                return false;
            }
            // Only the low eight bits are kept: 255 stays 255, while 300 becomes 44.
            m_priority = static_cast<unsigned char>(priority & 0xFF);
        } else if (form::IsElementNamed(child, "user-right-set")) {
            if (!m_rights.Deserialize(child, reason)) {
                return false;
            }
        }
    }
    return true;
}

std::string Role::ToString(const std::string& format) const {
    return form::TypeInfoPrefix(this, format, " ") + "role-name=" + m_roleName +
           " system-defined=" + form::FlagText(m_systemDefined) +
           " priority=" + fwk::FormatString("%i", m_priority) + " " + m_rights.ToString(format);
}

} // namespace accessIO
