/*
 * Carries the outcome of a certificate generation, with success flag, error, certificates and
 * private key, through a byte buffer and into text. The fields have no tags in this code, so
 * writing and reading must keep the same order after the version.
 */
#include "secureio/ccCertificateGenerateRes.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"

namespace secureIO {

fwk::RegisterObject<ccCertificateGenerateRes> r_CertificateGenerateRes;

bool ccCertificateGenerateRes::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_success.Serialize(buffer);
    m_error.Serialize(buffer);
    m_cert.Serialize(buffer);
    m_privKey.Serialize(buffer);
    m_smgwCert.Serialize(buffer);
    return true;
}

bool ccCertificateGenerateRes::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccCertificateGenerateRes", "SECUREIO", "174",
                       "ccCertificateVerify.cpp", __LINE__) &&
           m_success.Deserialize(buffer) && m_error.Deserialize(buffer) &&
           m_cert.Deserialize(buffer) && m_privKey.Deserialize(buffer) &&
           m_smgwCert.Deserialize(buffer);
}

// Mask is given only whether a private key is present, so the key bytes cannot reach the text.
std::string ccCertificateGenerateRes::ToString(const std::string& format) const {
    return "success=" + m_success.ToString(format) + ", error=" + m_error.ToString(format) +
           ", cert=" + m_cert.ToString(format) + ", privKey=" + Mask(!m_privKey.GetData().Empty()) +
           ", smgwCert=" + m_smgwCert.ToString(format);
}

} // namespace secureIO
