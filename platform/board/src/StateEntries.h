#pragma once

#include <map>
#include <string>

// The board's state files of lines "<key> <value>", the value being the rest of the
// line after the first blank; keys in ascending order.
namespace board {

using Entries = std::map<std::string, std::string>;

Entries ParseEntries(const std::string& text);
std::string FormatEntries(const Entries& entries);

// An absent file reads as no entries; false for a file that cannot be read.
bool ReadEntries(const std::string& name, Entries& entries);
bool WriteEntries(const std::string& name, const Entries& entries);

// The first word of a state file, or `fallback` when the file is absent or empty.
std::string ReadWord(const std::string& name, const std::string& fallback);
bool WriteWord(const std::string& name, const std::string& word);

} // namespace board
