#include "fwk/s_string.h"

#include "fwk/cSerializeBuffer.h"

#include <cstdint>

namespace fwk {

bool s_string::Serialize(cSerializeBuffer& buffer) const {
    if (m_text.size() > UINT32_MAX) {
        return false;
    }
    SerializeVersion(buffer);
    buffer.WriteInt(static_cast<std::uint32_t>(m_text.size()));
    buffer.Write(m_text.data(), m_text.size());
    return true;
}

bool s_string::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    std::uint32_t length = 0;
    if (!buffer.ReadInt(length)) {
        return false;
    }
    // The length is checked against the bytes present before anything is allocated.
    const unsigned char* bytes = buffer.Take(length);
    if (bytes == nullptr) {
        return false;
    }
    m_text.assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

std::string s_string::ToString(const std::string& /*format*/) const { return m_text; }

} // namespace fwk
