#pragma once

#include "fwk/IRegisterObject.h"

#include <string>
#include <vector>

namespace fwk {

class ISerialize;
class cSerializeBuffer;

// Payload types by type name. Each type registers once, when its library is loaded
// (RegisterObject<T>); a process can then rebuild any object it knows from its
// type-tagged byte form: the type name as s_string, the length of the object's
// byte form as 4 bytes, then that byte form.
class cObjectFactory {
public:
    // False when the name is taken already; the first registration stays.
    static bool RegisterObject(const std::string& typeName, IRegisterObject* creator);
    // A new object of the type (one reference, the caller's), or null when unknown.
    static ISerialize* CreateObject(const std::string& typeName);
    static bool IsRegistered(const std::string& typeName);
    // Every registered type name, in name order.
    static std::vector<std::string> RegisteredTypes();

    static bool Serialize(const ISerialize& object, cSerializeBuffer& buffer);
    // A new object (the caller's reference), or null when the type is unknown, the
    // form is malformed or objects nest more than 32 deep; the buffer moves past the
    // whole tagged form when its length could be read.
    static ISerialize* Deserialize(cSerializeBuffer& buffer);
    // As Deserialize, telling the two failures apart: false when the tagged form
    // itself is cut short; true with a null object for an unknown type or an object
    // that could not read its bytes (the buffer has moved past them).
    static bool ReadTagged(cSerializeBuffer& buffer, ISerialize*& object);

    // The framework's text for an object's type: its type name.
    static std::string ToString(const ISerialize* object, const std::string& format);
};

} // namespace fwk
