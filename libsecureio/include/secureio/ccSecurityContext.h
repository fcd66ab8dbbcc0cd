#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"

#include <string>

namespace secureIO {

// The security context a bus message may carry beside its payload: the user the
// message is sent for, that user's password and role, and whether the crypto service
// has authenticated it. Only the byte form sets the flag: contexts with the flag set
// come from the crypto service.
class ccSecurityContext : public fwk::ISerialize {
public:
    ccSecurityContext() = default;

    // Sets the three texts; the flag keeps its value. Always true.
    bool Init(const std::string& userName, const std::string& password, const std::string& role);

    const std::string& GetUserName() const { return m_userName; }
    const std::string& GetPassword() const { return m_password; }
    const std::string& GetRole() const { return m_role; }
    bool IsAuthenticated() const { return m_authenticated; }

    static std::string sTypeName() { return "ccSecurityContext"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // "SI": user "@" role and "*ok" or "*nok"; otherwise every field, the password
    // masked.
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_userName;
    fwk::s_string m_password;
    fwk::s_string m_role;
    fwk::s_bool m_authenticated;
};

} // namespace secureIO
