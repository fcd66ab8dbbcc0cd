#pragma once

#include <string>

namespace fwk {

// The text as it may go to a console: control characters and DEL become "\xNN" and a
// backslash "\\", so that text from a peer can neither forge a line nor send the
// terminal commands. Every trace line is printed through it.
std::string ConsoleText(const std::string& text);

} // namespace fwk
