#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// The answer to UserDelete: true when the user was deleted, else the reason.
class ccUserDeleteResponse : public ccVerdictResponse<ccUserDeleteResponse> {
public:
    using UserDeleteResponseStructv0 = VerdictStructv0;
    static constexpr bool kBlankBeforeReason = true;
    static std::string sTypeName() { return "ccUserDeleteResponse"; }
};

} // namespace accessIO
