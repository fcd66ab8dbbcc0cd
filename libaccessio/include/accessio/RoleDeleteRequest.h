#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// Asks the access service to delete a role.
class ccRoleDeleteRequest : public ccNameRequest<ccRoleDeleteRequest> {
public:
    std::string GetRoleName() const { return m_name; }
    void SetRoleName(std::string name) { m_name = std::move(name); }

    static constexpr const char* kNameLabel = "rolename=";
    static std::string sTypeName() { return "ccRoleDeleteRequest"; }
};

} // namespace accessIO
