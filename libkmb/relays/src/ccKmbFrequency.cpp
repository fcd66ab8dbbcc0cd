/*
 * Carries the board's frequency counter as text: GetFrequency fills the record, the Serialize
 * methods write it in binary or XML form, and the Deserialize methods read it back, the XML one
 * through ReadChild.
 */
#include "kmb/ccKmbFrequency.h"

#include "board/inputs.h"
#include "treekit/xml.h"

namespace kmb {

void ccKmbFrequency::GetFrequency() {
    std::string text;
    board::GetFrequencyCounter(text);
    m_frequency = text;
}

bool ccKmbFrequency::Serialize(fwk::cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && m_frequency.Serialize(buffer);
}

bool ccKmbFrequency::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(buffer, "911") && m_frequency.Deserialize(buffer);
}

bool ccKmbFrequency::Serialize(xmlNode*& node, const char* name) const {
    if (!BeginElement(node, name, "frequency")) {
        return false;
    }
    xml::xmlNodeAddChild(node, "frequency", m_frequency);
    return true;
}

// Called for each child in turn: a child of another name changes nothing, and of several
// "frequency" children the last one counts.
void ccKmbFrequency::ReadChild(const xmlNode* child) {
    std::string text;
    if (xml::xmlNodeGetContentByName(child, text, "frequency")) {
        m_frequency = text;
    }
}

std::string ccKmbFrequency::ToString(const std::string& format) const {
    return format == "SI" ? "type=ccKmbFrequency\r\nfrequency=" + m_frequency.str() + "\r\n" : "";
}

} // namespace kmb
