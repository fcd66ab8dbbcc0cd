#include "fwk/s_data.h"

#include "fwk/cSerializeBuffer.h"

#include <cstdint>

namespace fwk {

bool s_data::Serialize(cSerializeBuffer& buffer) const {
    if (m_data.Size() > UINT32_MAX) {
        return false;
    }
    SerializeVersion(buffer);
    buffer.WriteInt(static_cast<std::uint32_t>(m_data.Size()));
    buffer.Write(m_data.Data(), m_data.Size());
    return true;
}

bool s_data::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    std::uint32_t length = 0;
    if (!buffer.ReadInt(length)) {
        return false;
    }
    const unsigned char* bytes = buffer.Take(length);
    if (bytes == nullptr) {
        return false;
    }
    m_data.Assign(bytes, length);
    return true;
}

std::string s_data::ToString(const std::string& /*format*/) const { return m_data.ToString(); }

} // namespace fwk
