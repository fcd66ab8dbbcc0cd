#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"

#include <string>

// Helpers the payload classes of this library share for their byte and text forms.
namespace secureIO {

// Reads the version header. A version whose low 8 bits are not 1 is traced at level 1
// as "<className>::Deserialize invalid version <n>" under the module word, id and
// source file given, and refused.
bool ReadVersion(const fwk::ISerialize& object, fwk::cSerializeBuffer& buffer,
                 const char* className, const char* module, const char* id, const char* sourceFile,
                 int line);

// What a text form shows of a secret (password, PIN, private key, plaintext): four
// asterisks when it is set, nothing when it is empty.
std::string Mask(bool isSet);

// A data field's length as text forms show it: the byte count cut to 16 bits.
std::string Length(const fwk::cData& data);

} // namespace secureIO
