#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cSerializeBuffer.h"

#include <string>

namespace fwktest {

// The bytes of a buffer as upper-case hexadecimal pairs separated by blanks.
std::string Hex(const fwk::cSerializeBuffer& buffer);
// The byte form of an object, as Hex gives it.
std::string HexOf(const fwk::ISerialize& object);
// A buffer holding the bytes of a text such as "01 00 0A".
fwk::cSerializeBuffer FromHex(const std::string& hex);

} // namespace fwktest
