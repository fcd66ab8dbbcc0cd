/*
 * Carries a role and a bounded list of certificates through a byte buffer. m_certCount tells how
 * many slots of m_certs are in use, and AddCert and Deserialize both hold it to MaxCerts.
 */
#include "secureio/ccCertificateVerify.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"
#include "fwk/cTracepoint.h"

namespace secureIO {

fwk::RegisterObject<ccCertificateVerify> r_CertificateVerify;

// Appends at the first unused slot; a full list is left unchanged and reported as false.
bool ccCertificateVerify::AddCert(const fwk::cData& cert) {
    if (m_certCount >= MaxCerts) {
        return false;
    }
    m_certs[m_certCount] = cert;
    m_certCount++;
    return true;
}

std::vector<fwk::cData> ccCertificateVerify::GetCerts() const {
    return std::vector<fwk::cData>(m_certs, m_certs + m_certCount);
}

bool ccCertificateVerify::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_role.Serialize(buffer);
    m_certCount.Serialize(buffer);
    // Only used slots are written. With two certificates the buffer gets the version, the role, 2
    // and then the two certificates.
    for (unsigned short i = 0; i < m_certCount; ++i) {
        m_certs[i].Serialize(buffer);
    }
    return true;
}

bool ccCertificateVerify::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!ReadVersion(*this, buffer, "ccCertificateVerify", "SECUREIO", "172",
                     "ccCertificateVerify.cpp", __LINE__)) {
        return false;
    }
    m_role.Deserialize(buffer);
    // The count is read into a local first, so one above MaxCerts leaves m_certCount as it was and
    // never drives the loop over m_certs. The role has already been read by then.
    fwk::s_basic_int<unsigned short> count = m_certCount;
    count.Deserialize(buffer);
    if (count > MaxCerts) {
        FWK_TRACE("SECUREIO", "175", 1,
                  "ccCertificateVerify::Deserialize too many certificates " + count.ToString(""),
                  "");
        return false;
    }
    m_certCount = count;
    for (unsigned short i = 0; i < m_certCount; ++i) {
        m_certs[i].Deserialize(buffer);
    }
    return true;
}

std::string ccCertificateVerify::ToString(const std::string& format) const {
    return "role=" + m_role.ToString(format) + ", certCount=" + m_certCount.ToString(format);
}

} // namespace secureIO
