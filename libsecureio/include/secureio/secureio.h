#pragma once

namespace secureIO {

// The library's entry and exit points. The payload types register themselves when
// the library is loaded; a program calls these so that it is loaded.
void secureioInit();
void secureioDeinit();

} // namespace secureIO
