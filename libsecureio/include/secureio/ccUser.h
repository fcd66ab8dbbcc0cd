#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"

#include <string>

namespace secureIO {

// A user as the crypto service keeps it: the payload of "CRYPT::SET-USER-REQ" and the
// user that an authorisation answer carries. Registered as "ccUserProfile".
class ccUser : public fwk::ISerialize {
public:
    ccUser();

    void SetName(const std::string& name) { m_name = name; }
    // Stores the role in upper case.
    void SetRole(const std::string& role);
    void SetPassword(const std::string& password, const std::string& password2);
    void SetCert(const fwk::cData& cert) { m_cert = cert; }

    const std::string& GetName() const { return m_name; }
    const std::string& GetRole() const { return m_role; }
    const std::string& GetPassword() const { return m_password; }
    const std::string& GetPassword2() const { return m_password2; }
    const fwk::cData& GetCert() const { return m_cert; }

    static std::string sTypeName() { return "ccUserProfile"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // "AUDIT": name " (" role ") " and the certificate; otherwise name and role.
    // Neither password is ever shown.
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_name;
    fwk::s_string m_role;
    fwk::s_string m_password;
    fwk::s_string m_password2;
    fwk::s_data m_cert;
};

} // namespace secureIO
