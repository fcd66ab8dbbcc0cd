/*
 * Turns byte buffers into hexadecimal text and back, so tests can compare and write byte forms as
 * readable strings.
 */
#include "fwktest/Bytes.h"

#include <cstdio>
#include <sstream>

namespace fwktest {

std::string Hex(const fwk::cSerializeBuffer& buffer) {
    std::string text;
    for (std::size_t i = 0; i < buffer.Size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", buffer.Data()[i]);
        // The blank goes before each pair but the first, so bytes 1, 0 and 10 give "01 00 0A".
        text += (i == 0 ? "" : " ") + std::string(pair);
    }
    return text;
}

std::string HexOf(const fwk::ISerialize& object) {
    fwk::cSerializeBuffer buffer;
    object.Serialize(buffer);
    return Hex(buffer);
}

fwk::cSerializeBuffer FromHex(const std::string& hex) {
    fwk::cSerializeBuffer buffer;
    std::istringstream pairs(hex);
    std::string pair;
    while (pairs >> pair) {
        // std::stoul throws on a pair that does not start as a number.
        const auto byte = static_cast<unsigned char>(std::stoul(pair, nullptr, 16));
        buffer.Write(&byte, 1);
    }
    return buffer;
}

} // namespace fwktest
