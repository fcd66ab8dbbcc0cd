/*
 * Splits, converts and replaces text, draws random numbers and formats printf-style strings. The
 * text functions leave their input alone and return new strings. The StringToNum overloads share
 * ParseDecimal, which accepts the whole text or fails, so a caller's value changes only on
 * success. The random engine in GetRandom is the one piece of state kept between calls.
 */
#include "fwk/cHelper.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

namespace fwk {

namespace {
// Whole-text decimal reading shared by the StringToNum overloads.
template <typename T> bool ParseDecimal(const std::string& text, T& value) {
    const bool isSigned = std::numeric_limits<T>::is_signed;
    std::size_t i = 0;
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Empty text and a lone "-" hold no digit and are refused. An unsigned type never skips the
    // sign, so "-1" fails at the digit check.
    if (i == text.size()) {
        return false;
    }
    // Accumulate towards the sign, so the most negative value fits.
    T result = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        const T digit = static_cast<T>(text[i] - '0');
        if (negative) {
            // Tested before multiplying, since signed overflow is undefined. With a 32-bit int and
            // a result of -214748364, digit 8 gives the bound -214748364 and passes, while digit 9
            // gives -214748363 and fails.
            if (result < (std::numeric_limits<T>::min() + digit) / 10) {
                return false;
            }
            result = static_cast<T>(result * 10 - digit);
        } else {
            if (result > (std::numeric_limits<T>::max() - digit) / 10) {
                return false;
            }
            result = static_cast<T>(result * 10 + digit);
        }
    }
    value = result;
    return true;
}
} // namespace

// Returns at least one token, and adjacent separators give empty ones. With maxTokens 2, "a,b,c"
// split at "," gives "a" and "b,c", since the last token keeps the rest; 0 sets no limit.
std::vector<std::string> cHelper::GetStringTokens(const std::string& text, const std::string& separator,
                                                  unsigned maxTokens) {
    std::vector<std::string> tokens;
    if (separator.empty()) {
        tokens.push_back(text);
        return tokens;
    }
    std::size_t start = 0;
    while (maxTokens == 0 || tokens.size() + 1 < maxTokens) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            break;
        }
        tokens.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    tokens.push_back(text.substr(start));
    return tokens;
}

bool cHelper::StringToNum(const std::string& text, int& value) { return ParseDecimal(text, value); }
bool cHelper::StringToNum(const std::string& text, unsigned int& value) { return ParseDecimal(text, value); }
bool cHelper::StringToNum(const std::string& text, long long& value) { return ParseDecimal(text, value); }
bool cHelper::StringToNum(const std::string& text, unsigned long long& value) {
    return ParseDecimal(text, value);
}

std::string cHelper::StringReplace(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return text;
    }
    std::string result;
    std::size_t start = 0;
    // The search resumes behind each match in the source text, so inserted text is not scanned
    // again: replacing "a" by "aa" in "aa" gives "aaaa" and ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        result.append(text, start, at - start);
        result += to;
        start = at + from.size();
    }
    result.append(text, start, std::string::npos);
    return result;
}

std::string cHelper::StringToUpper(const std::string& text) {
    std::string result = text;
    // Characters pass as unsigned char because toupper is undefined for negative values other than
    // EOF.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

std::string cHelper::StringToLower(const std::string& text) {
    std::string result = text;
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

int cHelper::HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

int cHelper::GetRandom(int min, int max) {
    static std::mt19937 engine{std::random_device{}()};
    // The distribution requires ordered bounds; both ends can be drawn.
    if (max < min) {
        std::swap(min, max);
    }
    return std::uniform_int_distribution<int>(min, max)(engine);
}

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays whole for the
    // writing pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // One place more for the terminating null that vsnprintf writes, cut off again afterwards.
        // A formatting error leaves the text empty.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

std::string GetProcessName() { return program_invocation_short_name; }

} // namespace fwk
