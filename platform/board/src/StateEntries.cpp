/*
 * Converts between the text of a state file and a sorted map, and layers file access on top.
 * Reading keeps an absent file apart from an unreadable one, so that callers who change and
 * rewrite a file don't replace contents they failed to read.
 */
#include "StateEntries.h"

#include "board/board.h"
#include "fwk/cFile.h"

#include <sstream>

namespace board {

// Splits at the first blank only: "a b c" gives key "a" and value "b c". A line without a blank
// gets an empty value, one starting with a blank is dropped, and a repeated key keeps its last
// value.
Entries ParseEntries(const std::string& text) {
    Entries entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        if (!key.empty()) {
            entries[key] = blank == std::string::npos ? "" : line.substr(blank + 1);
        }
    }
    return entries;
}

std::string FormatEntries(const Entries& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += entry.first + " " + entry.second + "\n";
    }
    return text;
}

bool ReadEntries(const std::string& name, Entries& entries) {
    entries.clear();
    if (!fwk::cFile::Exists(BoardDir() + "/" + name)) {
        return true;
    }
    std::string text;
    if (!ReadStateFile(name, text)) {
        return false;
    }
    entries = ParseEntries(text);
    return true;
}

bool WriteEntries(const std::string& name, const Entries& entries) {
    return WriteStateFile(name, FormatEntries(entries));
}

std::string ReadWord(const std::string& name, const std::string& fallback) {
    std::string text;
    std::string word;
    if (!ReadStateFile(name, text) || !(std::istringstream(text) >> word)) {
        return fallback;
    }
    return word;
}

bool WriteWord(const std::string& name, const std::string& word) {
    return WriteStateFile(name, word + "\n");
}

} // namespace board
