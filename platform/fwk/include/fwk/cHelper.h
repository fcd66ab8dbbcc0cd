#pragma once

#include <string>
#include <vector>

namespace fwk {

class cHelper {
public:
    // Splits at every occurrence of `separator`, keeping empty tokens ("a,,b" gives
    // "a", "", "b"; "" gives one empty token). `maxTokens` above 0 stops splitting
    // once that many tokens exist, the last one holding the rest.
    static std::vector<std::string> GetStringTokens(const std::string& text, const std::string& separator,
                                                    unsigned maxTokens = 0);

    // Whole-text decimal conversions: no blanks, no trailing characters, no overflow.
    // The signed forms take a leading '-'. False leaves `value` unchanged.
    static bool StringToNum(const std::string& text, int& value);
    static bool StringToNum(const std::string& text, unsigned int& value);
    static bool StringToNum(const std::string& text, long long& value);
    static bool StringToNum(const std::string& text, unsigned long long& value);

    static std::string StringReplace(const std::string& text, const std::string& from, const std::string& to);
    static std::string StringToUpper(const std::string& text);
    static std::string StringToLower(const std::string& text);

    // The value of a hexadecimal digit (either case), or -1.
    static int HexDigit(char c);

    // A uniformly drawn number from min to max inclusive.
    static int GetRandom(int min, int max);
};

// printf-style formatting into a std::string.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The running program's name, without its folder.
std::string GetProcessName();

} // namespace fwk
