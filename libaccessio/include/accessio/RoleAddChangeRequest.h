#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// Asks the access service to add a role or change the one of that name.
class ccRoleAddChangeRequest : public ccAddChangeRequest<ccRoleAddChangeRequest, Role> {
public:
    Role GetRole() const { return m_record; }
    void SetRole(const Role& role) { m_record = role; }

    static std::string sTypeName() { return "ccRoleAddChangeRequest"; }
};

} // namespace accessIO
