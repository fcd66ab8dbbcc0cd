#pragma once

#include <string>

// The forms of the texts that the board takes from outside: every operation that
// hands such a text to the hardware or into a state file checks it first, and the
// tools check with the same functions before they call, so that they can say what
// is wrong.
namespace board {

// A network device: 1 to 15 of letters, digits, '_', '.', ':' and '-', not
// beginning with '-' or '.'.
bool IsDeviceName(const std::string& text);
// A dotted IPv4 address of four decimal numbers 0 to 255.
bool IsIpv4Address(const std::string& text);
// A dotted IPv4 netmask: ones, then zeros.
bool IsNetmask(const std::string& text);
// Six pairs of hexadecimal digits separated by ':'.
bool IsMacAddress(const std::string& text);
// A time zone such as "Europe/Berlin" or "Etc/GMT+1": up to 64 characters, parts
// of letters, digits, '_', '+' and '-' beginning with a letter, joined by '/'.
bool IsZoneName(const std::string& text);
// A process name: 1 to 64 of letters, digits, '_', '.' and '-', beginning with a
// letter, digit or '_'.
bool IsProcessName(const std::string& text);
// An absolute path of up to 255 letters, digits, '_', '.', '-' and '/', with no
// empty, "." or ".." part.
bool IsPathName(const std::string& text);
// A value the board keeps in a state file: up to 64 printable ASCII characters.
bool IsFieldValue(const std::string& text);

} // namespace board
