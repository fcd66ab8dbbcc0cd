/*
 * Stores a boolean as a version followed by one byte, 1 or 0. Reading takes any non-zero byte as
 * true and keeps the old value if the version or the byte fails.
 */
#include "fwk/s_bool.h"

#include "fwk/cSerializeBuffer.h"

namespace fwk {

bool s_bool::Serialize(cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    const unsigned char byte = m_value ? 1 : 0;
    buffer.Write(&byte, 1);
    return true;
}

bool s_bool::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    unsigned char byte = 0;
    if (!buffer.Read(&byte, 1)) {
        return false;
    }
    m_value = byte != 0;
    return true;
}

std::string s_bool::ToString(const std::string& /*format*/) const { return m_value ? "true" : "false"; }

} // namespace fwk
