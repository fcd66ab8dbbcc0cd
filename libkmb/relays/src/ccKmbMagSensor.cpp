/*
 * Holds the magnetic sensor's named values and its fuse flag as the host reported them. SetValues
 * replaces both together; the record can then be written in binary or XML form, but is read back
 * from the binary form only.
 */
#include "kmb/ccKmbMagSensor.h"

#include "InputForms.h"

namespace kmb {

void ccKmbMagSensor::SetValues(const fwk::s_map_string_string& values, bool fuse) {
    m_values = values;
    m_fusetripped = fuse;
}

// The values come before the flag; the binary reader below relies on this order.
bool ccKmbMagSensor::Serialize(fwk::cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && m_values.Serialize(buffer) &&
           m_fusetripped.Serialize(buffer);
}

bool ccKmbMagSensor::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(buffer, "903") && m_values.Deserialize(buffer) &&
           m_fusetripped.Deserialize(buffer);
}

bool ccKmbMagSensor::Serialize(xmlNode*& node, const char* name) const {
    if (!BeginElement(node, name, "magsensor")) {
        return false;
    }
    // Each key becomes the name of a child element, so the map decides which elements appear.
    for (const auto& entry : m_values) {
        xml::xmlNodeAddChild(node, entry.first, entry.second);
    }
    WriteFlagChild(node, "fusetripped", m_fusetripped);
    return true;
}

// The XML form is for output only: every node is refused.
bool ccKmbMagSensor::Deserialize(xmlNode*& /*node*/, std::string& error) {
    error = "not implemented";
    return false;
}

std::string ccKmbMagSensor::ToString(const std::string& format) const {
    if (format == "SI") {
        return "type=ccKmbMagSensor\r\nmap=" + m_values.ToString("SI") +
               m_fusetripped.ToString("") + "\r\n";
    }
    return "type=ccKmbMagSensor map=" + m_values.ToString(format) + m_fusetripped.ToString("");
}

} // namespace kmb
