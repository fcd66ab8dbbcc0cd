#pragma once

namespace journalIO {

// The library's payload types register themselves when it is loaded; a program calls
// these so that the library is linked and loaded at all.
void journalioInit();
void journalioDeinit();

} // namespace journalIO
