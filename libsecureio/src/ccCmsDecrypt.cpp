/*
 * Carries the parameters of a CMS decryption through a byte buffer and into text: algorithm, mode,
 * content and the peer's signing certificate. Writing and reading share one field order, with the
 * version in front.
 */
#include "secureio/ccCmsDecrypt.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"

namespace secureIO {

fwk::RegisterObject<ccCmsDecrypt> r_ccCmsDecrypt;

bool ccCmsDecrypt::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_algo.Serialize(buffer);
    m_opmode.Serialize(buffer);
    m_content.Serialize(buffer);
    m_certSignPeer.Serialize(buffer);
    return true;
}

bool ccCmsDecrypt::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccCmsDecrypt", "SECUREIO", "172", "ccCmsEncrypt.cpp",
                       __LINE__) &&
           m_algo.Deserialize(buffer) && m_opmode.Deserialize(buffer) &&
           m_content.Deserialize(buffer) && m_certSignPeer.Deserialize(buffer);
}

// The content is printed through its own ToString with its length in brackets, whereas
// ccCmsEncrypt passes its content through Mask.
std::string ccCmsDecrypt::ToString(const std::string& format) const {
    return "algo=" + m_algo.ToString(format) + ", opmode=" + m_opmode.ToString(format) +
           ", content[" + Length(m_content) + "]=" + m_content.ToString(format) +
           ", certSignPeer=" + m_certSignPeer.ToString(format);
}

} // namespace secureIO
