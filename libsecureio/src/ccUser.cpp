/*
 * Carries a user's name, role, two password entries and certificate through a byte buffer and
 * renders the user for display or audit. Neither text form includes the passwords.
 */
#include "secureio/ccUser.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"
#include "fwk/cHelper.h"

namespace secureIO {

fwk::RegisterObject<ccUser> r_ccUser;

ccUser::ccUser() {
    // Set in the constructor so that it is in place before the certificate is first printed.
    m_cert.GetData().SetSeparator("");
}

void ccUser::SetRole(const std::string& role) {
    // Roles are stored in upper case, so "Service" becomes "SERVICE" and later comparisons need
    // upper-case text.
    m_role = fwk::cHelper::StringToUpper(role);
}

// Stores both entries as given and does not compare them.
void ccUser::SetPassword(const std::string& password, const std::string& password2) {
    m_password = password;
    m_password2 = password2;
}

bool ccUser::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_name.Serialize(buffer);
    m_role.Serialize(buffer);
    m_password.Serialize(buffer);
    m_password2.Serialize(buffer);
    m_cert.Serialize(buffer);
    return true;
}

bool ccUser::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccUser", "SECUREIO", "162", "ccUser.cpp", __LINE__) &&
           m_name.Deserialize(buffer) && m_role.Deserialize(buffer) &&
           m_password.Deserialize(buffer) && m_password2.Deserialize(buffer) &&
           m_cert.Deserialize(buffer);
}

std::string ccUser::ToString(const std::string& format) const {
    if (format == "AUDIT") {
        return m_name.ToString(format) + " (" + m_role.ToString(format) + ") " +
               m_cert.ToString(format);
    }
    return "name=" + m_name.ToString(format) + ", role=" + m_role.ToString(format);
}

} // namespace secureIO
