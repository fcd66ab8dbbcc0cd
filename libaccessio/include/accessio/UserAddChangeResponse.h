#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// The answer to UserAddChange: true when the user was added or changed, else the reason.
class ccUserAddChangeResponse : public ccVerdictResponse<ccUserAddChangeResponse> {
public:
    using UserAddChangeResponseStructv0 = VerdictStructv0;
    static constexpr bool kBlankBeforeReason = false;
    static std::string sTypeName() { return "ccUserAddChangeResponse"; }
};

} // namespace accessIO
