#pragma once

namespace fwk {

class ISerialize;

// The creator of one registered payload type.
class IRegisterObject {
public:
    virtual ISerialize* CreateObject() = 0;

protected:
    ~IRegisterObject() = default;
};

} // namespace fwk
