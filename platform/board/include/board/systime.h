#pragma once

#include <string>

namespace board {

// Sets the system clock to a local time "YYYY-MM-DD HH:MM:SS" that names a real
// calendar date; false, the clock untouched, for any other text. The simulated board
// keeps the time it was set to in its state file "systime"; no shell is involved.
bool SetSystime(const std::string& text);

} // namespace board
