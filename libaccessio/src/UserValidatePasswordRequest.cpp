/*
 * Carries a user name and password for checking, and passes password copies to form::Wipe once
 * they are no longer needed. SetPassword is the common way in for assignment and deserialisation,
 * so replacing a password wipes the old one too.
 */
#include "accessio/UserValidatePasswordRequest.h"

#include "AccessForms.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccUserValidatePasswordRequest> r_ccUserValidatePasswordRequest;

ccUserValidatePasswordRequest::ccUserValidatePasswordRequest(
    const ccUserValidatePasswordRequest& other)
    : ccAccessPayload(other), m_user(other.m_user), m_password(other.m_password) {}

ccUserValidatePasswordRequest&
ccUserValidatePasswordRequest::operator=(const ccUserValidatePasswordRequest& other) {
    if (this != &other) {
        m_user = other.m_user;
        SetPassword(other.m_password);
    }
    return *this;
}

ccUserValidatePasswordRequest::~ccUserValidatePasswordRequest() {
    form::Wipe(m_password);
}

// The parameter is a copy made before m_password is wiped, so even a value taken from m_password
// arrives intact. That copy is wiped as well once it has been stored.
void ccUserValidatePasswordRequest::SetPassword(std::string password) {
    form::Wipe(m_password);
    m_password = password;
    form::Wipe(password);
}

bool ccUserValidatePasswordRequest::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    // A named copy is used so that it can be wiped after writing, whether or not the write
    // succeeded.
    fwk::s_string password(m_password);
    const bool written = fwk::s_string(m_user).Serialize(buffer) && password.Serialize(buffer);
    form::Wipe(password);
    return written;
}

bool ccUserValidatePasswordRequest::Deserialize(fwk::cSerializeBuffer& buffer) {
    fwk::s_string user;
    if (!ReadVersion(buffer) || !user.Deserialize(buffer)) {
        return false;
    }
    // The user is replaced before the password is read; if that read fails, the new user stands
    // beside the old password.
    m_user = user;
    fwk::s_string password;
    const bool read = password.Deserialize(buffer);
    if (read) {
        SetPassword(password);
    }
    form::Wipe(password);
    return read;
}

std::string ccUserValidatePasswordRequest::ToString(const std::string& format) const {
    // The mask has a fixed length, so the text does not reveal how long the password is.
    return Label(format, " ") + "user=" + m_user + " password=*****";
}

} // namespace accessIO
