#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// Asks the access service to add a user or change the one of that name.
class ccUserAddChangeRequest : public ccAddChangeRequest<ccUserAddChangeRequest, User> {
public:
    User GetUser() const { return m_record; }
    void SetUser(const User& user) { m_record = user; }

    static std::string sTypeName() { return "ccUserAddChangeRequest"; }
};

} // namespace accessIO
