#pragma once

namespace fwk {

class cData;

// Overwrites the bytes with zeros in a way the compiler cannot drop, then empties the
// buffer: for keys, PINs and plaintext that must not linger in freed memory.
void Cleanse(cData& data);

} // namespace fwk
