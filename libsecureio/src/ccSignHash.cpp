/*
 * Carries a hash to be signed and its operation mode through a byte buffer, version first, and
 * renders both as text.
 */
#include "secureio/ccSignHash.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"

namespace secureIO {

fwk::RegisterObject<ccSignHash> r_ccSignHash;

bool ccSignHash::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_opmode.Serialize(buffer);
    m_hash.Serialize(buffer);
    return true;
}

bool ccSignHash::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccSignHash", "SECUREIO", "163", "ccSignHash.cpp",
                       __LINE__) &&
           m_opmode.Deserialize(buffer) && m_hash.Deserialize(buffer);
}

std::string ccSignHash::ToString(const std::string& format) const {
    // The caller's format reaches only the hash; the mode is printed with an empty format. "SI"
    // returns just these fields, and other formats put the type information in front.
    const std::string fields =
        "opmode=" + m_opmode.ToString("") + ", hash=" + m_hash.ToString(format);
    if (format == "SI") {
        return fields;
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + ", " + fields;
}

} // namespace secureIO
