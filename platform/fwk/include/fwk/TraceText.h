#pragma once

#include <string>

namespace fwk {

// The text as it may go to a console: control characters and DEL become "\xNN" and a
// backslash "\\", so that text from a peer can neither forge a line nor send the
// terminal commands. Every trace line is printed through it.
std::string ConsoleText(const std::string& text);

// The same for a text whose line breaks are its own ("\n" or "\r\n", as in a
// multi-line answer): they stay, every other control character is escaped, so a
// carriage return alone cannot overwrite a line.
std::string ConsoleLines(const std::string& text);

} // namespace fwk
