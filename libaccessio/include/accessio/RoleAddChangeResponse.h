#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// The answer to RoleAddChange: true when the role was added or changed, else the reason.
class ccRoleAddChangeResponse : public ccVerdictResponse<ccRoleAddChangeResponse> {
public:
    using RoleAddChangeResponseStructv0 = VerdictStructv0;
    static constexpr bool kBlankBeforeReason = false;
    static std::string sTypeName() { return "ccRoleAddChangeResponse"; }
};

} // namespace accessIO
