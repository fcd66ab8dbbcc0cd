#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// The answer to UserValidate: true when the user is valid, else the reason.
class ccUserValidateResponse : public ccVerdictResponse<ccUserValidateResponse> {
public:
    using UserValidateResponseStructv0 = VerdictStructv0;
    static constexpr bool kBlankBeforeReason = true;
    static std::string sTypeName() { return "ccUserValidateResponse"; }
};

} // namespace accessIO
