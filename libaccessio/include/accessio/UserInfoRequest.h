#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// Asks the access service for a user's record.
class ccUserInfoRequest : public ccAccessPayload<ccUserInfoRequest> {
public:
    struct UserInfoRequestStructv0 {
        fwk::s_string userName;
        bool Serialize(fwk::cSerializeBuffer& buffer) const { return userName.Serialize(buffer); }
        bool Deserialize(fwk::cSerializeBuffer& buffer) { return userName.Deserialize(buffer); }
    };

    std::string getUserName() const { return m_record.userName; }
    void setUserName(std::string userName) { m_record.userName = userName; }

    static std::string sTypeName() { return "ccUserInfoRequest"; }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // The record takes what was read even when the read fails part way.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    UserInfoRequestStructv0 m_record;
};

} // namespace accessIO
