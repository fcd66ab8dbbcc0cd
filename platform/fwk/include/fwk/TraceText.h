#pragma once

#include <cstddef>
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

// The text as ConsoleText gives it, cut to at most `maxBytes`: only between whole
// characters, so the cut never ends inside an escape ("\x1" or a lone "\") or inside a
// UTF-8 character. A byte that starts no whole UTF-8 character counts as one.
std::string ConsoleTextCut(const std::string& text, std::size_t maxBytes);

// Text a peer chose (a name, a path, a header), as a record shows it: in double quotes,
// escaped as ConsoleText and with a quote inside as "\"", its inside cut as
// ConsoleTextCut to `maxBytes`. Whatever it holds, it cannot pass for the words around
// it, such as the peer a record names.
std::string QuotedText(const std::string& text, std::size_t maxBytes);

} // namespace fwk
