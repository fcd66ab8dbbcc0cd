/*
 * Carries the inputs for generating certificate requests, namely a PACE PIN, root CA, platform key
 * and issuer, through a byte buffer and into text. Serialize and Deserialize both stop at the
 * first field that fails, and they must keep the same order.
 */
#include "secureio/ccSmGenerateGzCsr.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"

namespace secureIO {

fwk::RegisterObject<ccSmGenerateGzCsr> r_ccSmGenerateGzCsr;

bool ccSmGenerateGzCsr::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_pacepin.Serialize(buffer) && m_rootCa.Serialize(buffer) &&
           m_platformKey.Serialize(buffer) && m_issuer.Serialize(buffer);
}

bool ccSmGenerateGzCsr::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccSmGenerateGzCsr", "KMBOBJECT", "903",
                       "ccSmGenerateGzCsr.cpp", __LINE__) &&
           m_pacepin.Deserialize(buffer) && m_rootCa.Deserialize(buffer) &&
           m_platformKey.Deserialize(buffer) && m_issuer.Deserialize(buffer);
}

std::string ccSmGenerateGzCsr::ToString(const std::string& format) const {
    // The masked form is built once, ahead of the branch, so both text forms use it and neither
    // prints the PIN. "SI" puts one field on each line, while other formats give a single line
    // with type information.
    const std::string pin = Mask(!m_pacepin.GetData().Empty());
    if (format == "SI") {
        return "pacepin=" + pin + "\r\nrootCa=" + m_rootCa.ToString(format) +
               "\r\nplatformKey=" + m_platformKey.ToString(format) +
               "\r\nissuer=" + m_issuer.ToString(format);
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + ", pacepin=" + pin +
           ", rootCa=" + m_rootCa.ToString(format) +
           ", platformKey=" + m_platformKey.ToString(format) +
           ", issuer=" + m_issuer.ToString(format);
}

} // namespace secureIO
