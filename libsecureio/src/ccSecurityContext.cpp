/*
 * Carries a user's name, password, role and authentication flag through a byte buffer and renders
 * them for display. Init fills the credentials, while the flag travels as a separate field that
 * Init does not touch. Both text forms keep the password itself out.
 */
#include "secureio/ccSecurityContext.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"

namespace secureIO {

fwk::RegisterObject<ccSecurityContext> r_securityContext;

bool ccSecurityContext::Init(const std::string& userName, const std::string& password,
                             const std::string& role) {
    m_userName = userName;
    m_password = password;
    m_role = role;
    return true;
}

bool ccSecurityContext::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_userName.Serialize(buffer);
    m_password.Serialize(buffer);
    m_role.Serialize(buffer);
    m_authenticated.Serialize(buffer);
    return true;
}

bool ccSecurityContext::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccSecurityContext", "SYSK", "161", "ccSecurityContext.cpp",
                       __LINE__) &&
           m_userName.Deserialize(buffer) && m_password.Deserialize(buffer) &&
           m_role.Deserialize(buffer) && m_authenticated.Deserialize(buffer);
}

std::string ccSecurityContext::ToString(const std::string& format) const {
    // The short form for user "anna" with role "ADMIN" is "anna@ADMIN*ok" when authenticated and
    // "anna@ADMIN*nok" otherwise.
    if (format == "SI") {
        return m_userName.str() + "@" + m_role.str() + (m_authenticated ? "*ok" : "*nok");
    }
    // Mask learns only whether a password is set.
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") +
           ", userName=" + m_userName.str() + ", password=" + Mask(!m_password.empty()) +
           ", role=" + m_role.str() + ", authenticated=" + m_authenticated.ToString("");
}

} // namespace secureIO
