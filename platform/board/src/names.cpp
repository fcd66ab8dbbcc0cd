/*
 * Checks text by its form before board code puts it into file names or stored values. Each public
 * predicate joins a length limit with a character test or a parser, and names with slashes are
 * split so that every part is tested by itself. The predicates keep no state and do not look up
 * whether the named thing exists.
 */
#include "board/names.h"

#include "fwk/cHelper.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdint>
#include <cstring>

namespace board {

namespace {
bool IsWordChar(char c, const char* extra) {
    // isalnum is undefined for negative values, hence the cast. strchr also finds the terminator
    // of `extra`, so '\0' is excluded first.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           (c != '\0' && std::strchr(extra, c) != nullptr);
}

bool AllOf(const std::string& text, const char* extra) {
    for (char c : text) {
        if (!IsWordChar(c, extra)) {
            return false;
        }
    }
    return true;
}

bool ToAddress(const std::string& text, in_addr& address) {
    return text.size() <= 15 && inet_pton(AF_INET, text.c_str(), &address) == 1;
}
} // namespace

bool IsDeviceName(const std::string& text) {
    return !text.empty() && text.size() <= 15 && text[0] != '-' && text[0] != '.' &&
           AllOf(text, "_.:-");
}

bool IsIpv4Address(const std::string& text) {
    in_addr address{};
    return ToAddress(text, address);
}

bool IsNetmask(const std::string& text) {
    in_addr address{};
    if (!ToAddress(text, address)) {
        return false;
    }
    const std::uint32_t mask = ntohl(address.s_addr);
    // Ones then zeros: the inverted mask plus one is a power of two (or zero).
    const std::uint32_t rest = ~mask;
    return (rest & (rest + 1)) == 0;
}

bool IsMacAddress(const std::string& text) {
    if (text.size() != 17) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Indexes 2, 5, 8, 11 and 14 hold the colons.
        const bool separator = i % 3 == 2;
        if (separator ? text[i] != ':' : fwk::cHelper::HexDigit(text[i]) < 0) {
            return false;
        }
    }
    return true;
}

bool IsZoneName(const std::string& text) {
    if (text.empty() || text.size() > 64) {
        return false;
    }
    for (const std::string& part : fwk::cHelper::GetStringTokens(text, "/")) {
        if (part.empty() || std::isalpha(static_cast<unsigned char>(part[0])) == 0 ||
            !AllOf(part, "_+-")) {
            return false;
        }
    }
    return true;
}

bool IsProcessName(const std::string& text) {
    return !text.empty() && text.size() <= 64 && text[0] != '-' && text[0] != '.' &&
           AllOf(text, "_.-");
}

bool IsPathName(const std::string& text) {
    if (text.empty() || text.size() > 255 || text[0] != '/' || !AllOf(text, "_.-/")) {
        return false;
    }
    if (text == "/") {
        return true;
    }
    // The leading slash is cut off first, as it would otherwise yield an empty part.
    for (const std::string& part : fwk::cHelper::GetStringTokens(text.substr(1), "/")) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    return true;
}

bool IsFieldValue(const std::string& text) {
    if (text.size() > 64) {
        return false;
    }
    for (char c : text) {
        // Where char is signed, bytes above 0x7F are negative and fall to the first comparison.
        // Line breaks fail too.
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

} // namespace board
