#pragma once

#include <string>

namespace accessIO {
class User;
}

namespace kmb {

// A stored CLS user profile offers its user record, so that a node can check a
// login against it without knowing the profile's class.
class IKmbUserReference {
public:
    virtual ~IKmbUserReference() = default;
    virtual const accessIO::User& GetUserReference() const = 0;
    // After a login that `password` passed: a profile whose digest is in an older
    // form makes it anew from the password and stores it.
    virtual void RenewDigest(const std::string& /*password*/) {}
};

} // namespace kmb
