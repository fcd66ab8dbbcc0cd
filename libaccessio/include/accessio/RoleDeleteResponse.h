#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// The answer to RoleDelete: true when the role was deleted, else the reason.
class ccRoleDeleteResponse : public ccVerdictResponse<ccRoleDeleteResponse> {
public:
    using RoleDeleteResponseStructv0 = VerdictStructv0;
    static constexpr bool kBlankBeforeReason = true;
    static std::string sTypeName() { return "ccRoleDeleteResponse"; }
};

} // namespace accessIO
