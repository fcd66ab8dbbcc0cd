/*
 * Holds a byte buffer and converts it to and from Base64 and to hexadecimal text. Assign backs
 * both constructors, and the Base64 decoder replaces the content only after the whole text has
 * proved valid.
 */
#include "fwk/cData.h"

#include <cstdint>

namespace fwk {

namespace {
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

cData::cData(const void* data, std::size_t size) { Assign(data, size); }

cData::cData(const std::string& bytes) { Assign(bytes.data(), bytes.size()); }

void cData::Assign(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // A null pointer gives an empty buffer whatever size says. Append, in contrast, leaves the
    // content as it is on null.
    m_bytes.assign(bytes, bytes + (bytes != nullptr ? size : 0));
}

void cData::Append(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes != nullptr) {
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
}

std::string cData::ToBase64() const {
    std::string text;
    // Each group of three bytes, even a started one, becomes four characters: 4 bytes give (4 + 2)
    // / 3 * 4 = 8.
    text.reserve((m_bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for buffers shorter than two
    // bytes.
    for (; i + 2 < m_bytes.size(); i += 3) {
        const std::uint32_t n = (m_bytes[i] << 16) | (m_bytes[i + 1] << 8) | m_bytes[i + 2];
        text += kBase64[(n >> 18) & 63];
        text += kBase64[(n >> 12) & 63];
        text += kBase64[(n >> 6) & 63];
        text += kBase64[n & 63];
    }
    const std::size_t rest = m_bytes.size() - i;
    if (rest > 0) {
        // One or two bytes are left. They sit at the top of the 24 bits with zeros below: the
        // single byte 0x4D gives the indexes 19 and 16, so the text is "TQ==".
        std::uint32_t n = m_bytes[i] << 16;
        if (rest == 2) {
            n |= m_bytes[i + 1] << 8;
        }
        text += kBase64[(n >> 18) & 63];
        text += kBase64[(n >> 12) & 63];
        text += rest == 2 ? kBase64[(n >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

// Blanks and line breaks may stand anywhere, but the remaining symbols must form whole groups of
// four. Empty or blank text is valid and empties the buffer; on false the old content stays.
bool cData::FromBase64(const std::string& text) {
    std::string symbols;
    symbols.reserve(text.size());
    for (char c : text) {
        if (!IsBlank(c)) {
            symbols += c;
        }
    }
    if (symbols.size() % 4 != 0) {
        return false;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(symbols.size() / 4 * 3);
    for (std::size_t i = 0; i < symbols.size(); i += 4) {
        const bool last = i + 4 == symbols.size();
        int padding = 0;
        std::uint32_t n = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = symbols[i + k];
            if (c == '=') {
                // Padding only ends the last group, and only its last one or two places.
                if (!last || k < 2) {
                    return false;
                }
                ++padding;
                // Padding still shifts in six zero bits, so the real bytes keep their places in n.
                // "TQ==" ends as 0x4D0000, of which only the top byte is stored.
                n <<= 6;
                continue;
            }
            const int value = Base64Value(c);
            // A symbol after padding is refused here, so "TQ=A" fails although its '=' stands in
            // an allowed place.
            if (value < 0 || padding > 0) {
                return false;
            }
            n = (n << 6) | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<unsigned char>(n >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<unsigned char>(n >> 8));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<unsigned char>(n));
        }
    }
    m_bytes.swap(bytes);
    return true;
}

// The separator goes between bytes, not after the last: 0x0A 0xFF with ":" and upper case gives
// "0A:FF".
std::string cData::ToString() const {
    static const char upper[] = "0123456789ABCDEF";
    static const char lower[] = "0123456789abcdef";
    const char* digits = m_hexLowerCase ? lower : upper;
    std::string text;
    text.reserve(m_bytes.size() * (2 + m_separator.size()));
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i > 0) {
            text += m_separator;
        }
        text += digits[m_bytes[i] >> 4];
        text += digits[m_bytes[i] & 15];
    }
    return text;
}

} // namespace fwk
