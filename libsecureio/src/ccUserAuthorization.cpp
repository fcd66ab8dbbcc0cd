/*
 * Carries an operation mode, a user name and the user's identification through a byte buffer and
 * into text. The three fields follow the version in the same order on both sides.
 */
#include "secureio/ccUserAuthorization.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"

namespace secureIO {

fwk::RegisterObject<ccUserAuthorization> r_ccUserAuthorization;

bool ccUserAuthorization::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_opmode.Serialize(buffer);
    m_name.Serialize(buffer);
    m_identification.Serialize(buffer);
    return true;
}

bool ccUserAuthorization::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccUserAuthorization", "SECUREIO", "162", "ccUser.cpp",
                       __LINE__) &&
           m_opmode.Deserialize(buffer) && m_name.Deserialize(buffer) &&
           m_identification.Deserialize(buffer);
}

// The identification is shown only as a mask that depends on whether it is empty.
std::string ccUserAuthorization::ToString(const std::string& format) const {
    return "opmode=" + m_opmode.ToString(format) + ", name=" + m_name.ToString(format) +
           ", identification=" + Mask(!m_identification.GetData().Empty());
}

} // namespace secureIO
