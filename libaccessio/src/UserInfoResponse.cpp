/*
 * Registers ccUserInfoResponse with the framework and writes, reads and prints its user and exists
 * flag behind a version.
 */
#include "accessio/UserInfoResponse.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccUserInfoResponse> r_ccUserInfoResponse;

bool ccUserInfoResponse::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_user.Serialize(buffer) && m_userExists.Serialize(buffer);
}

bool ccUserInfoResponse::Deserialize(fwk::cSerializeBuffer& buffer) {
    // The order must match Serialize: version, user, exists flag. Reading stops at the first
    // failure, and parts read before it keep their new values.
    return ReadVersion(buffer) && m_user.Deserialize(buffer) && m_userExists.Deserialize(buffer);
}

std::string ccUserInfoResponse::ToString(const std::string& format) const {
    return PayloadLabel(this, format, "ccUserInformationResponse: ", " ") +
           m_user.ToString(format) + " userexits: " + m_userExists.ToString(format);
}

} // namespace accessIO
