#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cSerializeBuffer.h"

namespace linkIO {

// Reads the version header of `object`'s byte form. A header of another version
// is traced as "<type>::Deserialize invalid version <low 8 bits>" from the caller's
// source line; a buffer too short for a header is a plain read failure.
bool AcceptVersion(const fwk::ISerialize& object, fwk::cSerializeBuffer& buffer, const char* file,
                   int line);

} // namespace linkIO
