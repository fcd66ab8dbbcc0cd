#pragma once

#include <string>

namespace secureIO {

class ccSecurityContext;

// The reason VerifyContext gives when the crypto service has refused the context (its
// user or certificate is no longer known as it was): the context is never taken again,
// so a HAN session that carries it ends. A check that could not be made gives another.
constexpr const char* kContextRefused = "authentication failed";
// The reason when the check could not be made: the crypto service was not reached, or
// did not answer in time. The same context may pass once it is.
constexpr const char* kCryptNotReachable = "crypt service not reachable";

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
