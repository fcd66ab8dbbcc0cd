#pragma once

// The optional parts of the request and response byte forms: a flag, then the part
// only when the flag is true.

#include "fwk/cSerializeBuffer.h"
#include "fwk/s_bool.h"

namespace kmb {

// False when the flag or the part could not be written.
template <typename T> bool SerializeAttached(fwk::cSerializeBuffer& buffer, const T* part) {
    return fwk::s_bool(part != nullptr).Serialize(buffer) &&
           (part == nullptr || part->Serialize(buffer));
}

// Replaces `part` (held with one reference) by a new one read from the buffer when
// `present`, or by none; false when the new part does not read.
template <typename T>
bool DeserializeAttached(fwk::cSerializeBuffer& buffer, bool present, T*& part) {
    if (part != nullptr) {
        part->Release();
        part = nullptr;
    }
    if (!present) {
        return true;
    }
    part = new T;
    return part->Deserialize(buffer);
}

} // namespace kmb
