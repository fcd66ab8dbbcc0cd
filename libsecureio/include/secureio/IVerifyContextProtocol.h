#pragma once

#include <string>

namespace secureIO {

class ccSecurityContext;

// Implemented by a service that receives messages with a security context; a library
// running in that service finds it by a dynamic cast of the service and asks it
// before letting a request through.
class IVerifyContextProtocol {
public:
    // True lets the request named by `what` through; false refuses it with the reason
    // in `err`. `context` is the one the message carried, or null when it had none.
    virtual bool VerifyContext(const std::string& what, ccSecurityContext* context,
                               std::string& err) = 0;

protected:
    ~IVerifyContextProtocol() = default;
};

} // namespace secureIO
