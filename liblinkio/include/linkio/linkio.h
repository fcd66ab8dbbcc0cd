#pragma once

namespace linkIO {

// A program calls these only so that the library is linked in and its payload
// types register when it loads; they do nothing else.
void linkioInit();
void linkioDeinit();

} // namespace linkIO
