#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// Asks the access service whether a password is the user's. The password travels in
// the byte form only; the text form shows "*****", and its memory is wiped when it is
// replaced or the request ends.
class ccUserValidatePasswordRequest : public ccAccessPayload<ccUserValidatePasswordRequest> {
public:
    ccUserValidatePasswordRequest() = default;
    ccUserValidatePasswordRequest(const ccUserValidatePasswordRequest& other);
    ccUserValidatePasswordRequest& operator=(const ccUserValidatePasswordRequest& other);
    ~ccUserValidatePasswordRequest() override;

    // The user's name.
    std::string GetUser() const { return m_user; }
    std::string GetPassword() const { return m_password; }
    void SetUser(std::string user) { m_user = std::move(user); }
    void SetPassword(std::string password);

    static std::string sTypeName() { return "ccUserValidatePasswordRequest"; }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    std::string m_user;
    std::string m_password;
};

} // namespace accessIO
