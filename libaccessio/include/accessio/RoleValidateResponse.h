#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// The answer to RoleValidate: true when the role is valid, else the reason.
class ccRoleValidateResponse : public ccVerdictResponse<ccRoleValidateResponse> {
public:
    using RoleValidateResponseStructv0 = VerdictStructv0;
    static constexpr bool kBlankBeforeReason = true;
    static std::string sTypeName() { return "ccRoleValidateResponse"; }
};

} // namespace accessIO
