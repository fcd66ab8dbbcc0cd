#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// Asks the access service whether a role is valid.
class ccRoleValidateRequest : public ccRecordRequest<ccRoleValidateRequest, Role> {
public:
    Role GetRole() const { return m_record; }
    void SetRole(const Role& role) { m_record = role; }

    static std::string sTypeName() { return "ccRoleValidateRequest"; }
};

} // namespace accessIO
