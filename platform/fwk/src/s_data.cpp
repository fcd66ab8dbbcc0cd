/*
 * Stores a byte block behind a version, and replaces its own data only once the block has been
 * read.
 */
#include "fwk/s_data.h"

#include "fwk/cSerializeBuffer.h"

namespace fwk {

bool s_data::Serialize(cSerializeBuffer& buffer) const {
    // Checked first, so refused data writes nothing.
    if (m_data.Size() > UINT32_MAX) {
        return false;
    }
    SerializeVersion(buffer);
    return buffer.WriteBlock(m_data.Data(), m_data.Size());
}

bool s_data::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    std::size_t size = 0;
    const unsigned char* bytes = buffer.ReadBlock(size);
    // Only a null pointer counts as failure; the size is not tested.
    if (bytes == nullptr) {
        return false;
    }
    m_data.Assign(bytes, size);
    return true;
}

std::string s_data::ToString(const std::string& /*format*/) const { return m_data.ToString(); }

} // namespace fwk
