#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// The answer to UserValidatePassword: true when the password is the user's, else the reason.
class ccUserValidatePasswordResponse : public ccVerdictResponse<ccUserValidatePasswordResponse> {
public:
    using UserValidatePasswordResponseStructv0 = VerdictStructv0;
    static constexpr bool kBlankBeforeReason = true;
    static std::string sTypeName() { return "ccUserValidatePasswordResponse"; }
};

} // namespace accessIO
