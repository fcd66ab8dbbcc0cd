/*
 * Carries the subject and validity period of a certificate request through a byte buffer and
 * renders both as text. The version goes first, and Deserialize must read the fields in the order
 * Serialize writes them.
 */
#include "secureio/ccCertificateGenerateReq.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"

namespace secureIO {

fwk::RegisterObject<ccCertificateGenerateReq> r_CertificateGenerateReq;

bool ccCertificateGenerateReq::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_subject.Serialize(buffer);
    m_validDays.Serialize(buffer);
    return true;
}

// The chain stops at the first step that fails, leaving later fields unchanged.
bool ccCertificateGenerateReq::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccCertificateGenerateReq", "SECUREIO", "173",
                       "ccCertificateVerify.cpp", __LINE__) &&
           m_subject.Deserialize(buffer) && m_validDays.Deserialize(buffer);
}

std::string ccCertificateGenerateReq::ToString(const std::string& format) const {
    return "subject=" + m_subject.ToString("") + ", validDays=" + m_validDays.ToString(format);
}

} // namespace secureIO
