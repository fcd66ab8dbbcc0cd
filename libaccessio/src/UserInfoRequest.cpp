/*
 * Registers ccUserInfoRequest with the framework and writes, reads and prints it as a version
 * followed by one record.
 */
#include "accessio/UserInfoRequest.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccUserInfoRequest> r_ccUserInfoRequest;

bool ccUserInfoRequest::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_record.Serialize(buffer);
}

bool ccUserInfoRequest::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!ReadVersion(buffer)) {
        return false;
    }
    UserInfoRequestStructv0 record;
    // The record replaces m_record whether or not this read succeeds, so only the return value
    // tells whether it is complete. A failed version read leaves m_record alone.
    const bool read = record.Deserialize(buffer);
    m_record = record;
    return read;
}

std::string ccUserInfoRequest::ToString(const std::string& format) const {
    return PayloadLabel(this, format, "ccUserInfoRequest:", "") +
           " UserName=" + m_record.userName.ToString("");
}

} // namespace accessIO
