#pragma once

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
};

} // namespace kmb
