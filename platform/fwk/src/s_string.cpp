/*
 * Stores text as a version and a block with an explicit size, so NUL characters inside it are
 * kept. Text above UINT32_MAX bytes is refused before anything is written, and a failed read
 * leaves the old text.
 */
#include "fwk/s_string.h"

#include "fwk/cSerializeBuffer.h"

namespace fwk {

bool s_string::Serialize(cSerializeBuffer& buffer) const {
    if (m_text.size() > UINT32_MAX) {
        return false;
    }
    SerializeVersion(buffer);
    return buffer.WriteBlock(m_text.data(), m_text.size());
}

bool s_string::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    std::size_t size = 0;
    const unsigned char* bytes = buffer.ReadBlock(size);
    if (bytes == nullptr) {
        return false;
    }
    m_text.assign(reinterpret_cast<const char*>(bytes), size);
    return true;
}

std::string s_string::ToString(const std::string& /*format*/) const { return m_text; }

} // namespace fwk
