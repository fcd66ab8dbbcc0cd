#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// Asks the access service whether a user is valid.
class ccUserValidateRequest : public ccRecordRequest<ccUserValidateRequest, User> {
public:
    User GetUser() const { return m_record; }
    void SetUser(const User& user) { m_record = user; }

    static std::string sTypeName() { return "ccUserValidateRequest"; }
};

} // namespace accessIO
