#pragma once

#include "fwk/IRegisterObject.h"
#include "fwk/cObjectFactory.h"

namespace fwk {

// A static registration object: a library defines one per creatable payload class,
// so the class is known by type name from the moment the library is loaded.
template <typename T> class RegisterObject : public IRegisterObject {
public:
    RegisterObject() { cObjectFactory::RegisterObject(T::sTypeName(), this); }
    ISerialize* CreateObject() override { return new T(); }
    std::size_t ObjectSize() const override { return sizeof(T); }
};

} // namespace fwk
