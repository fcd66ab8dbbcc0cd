/*
 * Carries a method name, the data and its signature for checking a wake-up message through a byte
 * buffer and into text. Init or Deserialize fills the fields, and no signature is checked here.
 */
#include "secureio/ccWakeUpSignaturVerify.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"

namespace secureIO {

fwk::RegisterObject<ccWakeUpSignaturVerify> r_WakeUpSignaturVerify;

// Replaces all three fields without checking them, so the result is true even for empty data or an
// empty signature.
bool ccWakeUpSignaturVerify::Init(const std::string& methode, const fwk::cData& data,
                                  const fwk::cData& signatur) {
    m_methode = methode;
    m_data = data;
    m_signatur = signatur;
    return true;
}

bool ccWakeUpSignaturVerify::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_methode.Serialize(buffer);
    m_data.Serialize(buffer);
    m_signatur.Serialize(buffer);
    return true;
}

bool ccWakeUpSignaturVerify::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccWakeUpSignaturVerify", "SECUREIO", "162",
                       "ccWakeUpSignaturVerify.cpp", __LINE__) &&
           m_methode.Deserialize(buffer) && m_data.Deserialize(buffer) &&
           m_signatur.Deserialize(buffer);
}

std::string ccWakeUpSignaturVerify::ToString(const std::string& format) const {
    // Data and signature are printed with their lengths. "SI" returns these fields alone, and
    // other formats put the type information in front.
    const std::string fields = "methode=" + m_methode.ToString(format) + ", data[" +
                               Length(m_data) + "]=" + m_data.ToString(format) + ", signatur=[" +
                               Length(m_signatur) + "]=" + m_signatur.ToString(format);
    if (format == "SI") {
        return fields;
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + ", " + fields;
}

} // namespace secureIO
