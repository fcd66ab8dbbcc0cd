#include "fwk/s_basic_int.h"

#include <cstdio>

namespace fwk {

namespace {
// The zero-padded decimal widths the text form knows: "02" to "16".
int DecimalWidth(const std::string& format) {
    if (format.size() != 2 || format[0] < '0' || format[0] > '1' || format[1] < '0' || format[1] > '9') {
        return 0;
    }
    const int width = (format[0] - '0') * 10 + (format[1] - '0');
    return width >= 2 && width <= 16 ? width : 0;
}
} // namespace

std::string FormatInteger(long long value, unsigned long long bits, bool isNegative, int hexDigits,
                          const std::string& format) {
    if (format == "hex" || format == "hex2") {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%0*llX", hexDigits, bits);
        return (format == "hex" ? "0x" : "") + std::string(digits);
    }
    // Unsigned 64-bit values above the signed range print from their bits.
    std::string text = isNegative || value >= 0 ? std::to_string(value) : std::to_string(bits);
    const int width = DecimalWidth(format);
    if (static_cast<int>(text.size()) < width) {
        // The padding goes in front of a minus sign.
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

} // namespace fwk
