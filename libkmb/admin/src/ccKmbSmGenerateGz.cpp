/*
 * Moves four byte fields between a binary buffer, an XML element and a line of text. The binary
 * pair relies on one fixed field order behind a version stamp, while the XML reader matches
 * children by name, so their order is free. Both text formats leave the pin out, which keeps it
 * from traces that print the object.
 */
#include "kmb/ccKmbSmGenerateGz.h"

#include "treekit/xml.h"

namespace kmb {

bool ccKmbSmGenerateGz::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_pacePin.Serialize(buffer) && m_rootCa.Serialize(buffer) &&
           m_platformKey.Serialize(buffer) && m_issuer.Serialize(buffer);
}

bool ccKmbSmGenerateGz::Deserialize(fwk::cSerializeBuffer& buffer) {
    // Reads in the order Serialize writes. The && chain stops at the first failing read, so the
    // fields after it keep their earlier values.
    return ReadVersion(buffer, "903") && m_pacePin.Deserialize(buffer) &&
           m_rootCa.Deserialize(buffer) && m_platformKey.Deserialize(buffer) &&
           m_issuer.Deserialize(buffer);
}

bool ccKmbSmGenerateGz::Serialize(xmlNode*& node, const char* name) const {
    if (!BeginElement(node, name, "sm-generate-gz")) {
        return false;
    }
    WriteBase64Child(node, "root-ca", m_rootCa.GetData());
    WriteBase64Child(node, "platform-key", m_platformKey.GetData());
    WriteBase64Child(node, "issuer", m_issuer.GetData());
    // The pin is written as plain characters, not base64, and the reader takes it back the same
    // way.
    xml::xmlNodeAddChild(node, "pace-pin", m_pacePin.GetData().ToByteString());
    return true;
}

bool ccKmbSmGenerateGz::Deserialize(xmlNode*& node, std::string& error) {
    if (!BeginRead(node, error)) {
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr && error.empty(); child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "pace-pin")) {
            m_pacePin.GetData().Assign(text.data(), text.size());
            continue;
        }
        // The next name is tried while the call before returned false. The chain's own result is
        // dropped, since failure is reported through error, which also ends the loop.
        ReadBase64Child(child, "root-ca", m_rootCa.GetData(), error) ||
            ReadBase64Child(child, "platform-key", m_platformKey.GetData(), error) ||
            ReadBase64Child(child, "issuer", m_issuer.GetData(), error);
    }
    return error.empty();
}

std::string ccKmbSmGenerateGz::ToString(const std::string& format) const {
    if (format == "SI") {
        return "rootCa=" + m_rootCa.ToString(format) +
               "\r\nplatformKey=" + m_platformKey.ToString(format) +
               "\r\nissuer=" + m_issuer.ToString(format);
    }
    return TypeInfo() + ", rootCa=" + m_rootCa.ToString(format) +
           ", platformKey=" + m_platformKey.ToString(format) +
           ", issuer=" + m_issuer.ToString(format);
}

} // namespace kmb
