/*
 * Carries an update file entry and its signature file entry through a byte buffer and into text;
 * the verification itself is not done here. The version is read first, so a refused version leaves
 * both fields unchanged.
 */
#include "secureio/ccUpdateSignaturVerify.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"

namespace secureIO {

fwk::RegisterObject<ccUpdateSignaturVerify> r_UpdateSignaturVerify;

bool ccUpdateSignaturVerify::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_updateFile.Serialize(buffer) && m_signaturFile.Serialize(buffer);
}

bool ccUpdateSignaturVerify::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccUpdateSignaturVerify", "SECUREIO", "162",
                       "ccWakeUpSignaturVerify.cpp", __LINE__) &&
           m_updateFile.Deserialize(buffer) && m_signaturFile.Deserialize(buffer);
}

std::string ccUpdateSignaturVerify::ToString(const std::string& format) const {
    return "UpdateFile=" + m_updateFile.ToString(format) +
           ", SignaturFile=" + m_signaturFile.ToString(format);
}

} // namespace secureIO
