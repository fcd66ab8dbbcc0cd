#pragma once

namespace homeIO {

// A program calls these only so that the library is linked in and its payload
// types register when it loads; they do nothing else.
void homeioInit();
void homeioDeinit();

} // namespace homeIO
