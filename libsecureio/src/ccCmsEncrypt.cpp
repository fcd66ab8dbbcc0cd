/*
 * Carries the parameters of a CMS encryption through a byte buffer and into text: algorithm, mode,
 * content and the peer's encryption certificate. A new field has to be added at the same place in
 * Serialize and Deserialize.
 */
#include "secureio/ccCmsEncrypt.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"

namespace secureIO {

fwk::RegisterObject<ccCmsEncrypt> r_ccCmsEncrypt;

bool ccCmsEncrypt::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_algo.Serialize(buffer);
    m_opmode.Serialize(buffer);
    m_content.Serialize(buffer);
    m_certEncPeer.Serialize(buffer);
    return true;
}

bool ccCmsEncrypt::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccCmsEncrypt", "SECUREIO", "172", "ccCmsEncrypt.cpp",
                       __LINE__) &&
           m_algo.Deserialize(buffer) && m_opmode.Deserialize(buffer) &&
           m_content.Deserialize(buffer) && m_certEncPeer.Deserialize(buffer);
}

// The content here is the data still to be encrypted, so the text gives its length and a mask
// instead of the bytes.
std::string ccCmsEncrypt::ToString(const std::string& format) const {
    return "algo=" + m_algo.ToString(format) + ", opmode=" + m_opmode.ToString(format) +
           ", content[" + Length(m_content) + "]=" + Mask(!m_content.GetData().Empty()) +
           ", certEncPeer=" + m_certEncPeer.ToString(format);
}

} // namespace secureIO
