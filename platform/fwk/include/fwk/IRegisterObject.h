#pragma once

#include <cstddef>

namespace fwk {

class ISerialize;

// The creator of one registered payload type.
class IRegisterObject {
public:
    virtual ISerialize* CreateObject() = 0;
    // The size of one object of the type, which reading one from outside bytes costs.
    virtual std::size_t ObjectSize() const { return 0; }

protected:
    ~IRegisterObject() = default;
};

} // namespace fwk
