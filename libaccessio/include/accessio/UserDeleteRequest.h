#pragma once

#include "accessio/AccessPayload.h"

namespace accessIO {

// Asks the access service to delete a user.
class ccUserDeleteRequest : public ccNameRequest<ccUserDeleteRequest> {
public:
    std::string GetUserName() const { return m_name; }
    void SetUserName(std::string name) { m_name = std::move(name); }

    static constexpr const char* kNameLabel = "username=";
    static std::string sTypeName() { return "ccUserDeleteRequest"; }
};

} // namespace accessIO
