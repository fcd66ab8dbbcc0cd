#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// The answer to a user info request: the user's record and whether the user exists.
class ccUserInfoResponse : public ccAccessPayload<ccUserInfoResponse> {
public:
    User getUser() const { return m_user; }
    void setUser(const User& user) { m_user = user; }
    bool getUserExists() const { return m_userExists; }
    void setUserExists(bool userExists) { m_userExists = userExists; }

    static std::string sTypeName() { return "ccUserInfoResponse"; }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    User m_user;
    fwk::s_bool m_userExists;
};

} // namespace accessIO
