#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fwk {

// Bytes written by serialisers and read back by deserialisers. Writes append;
// reads advance a position and never run past the end: a read that cannot be
// satisfied in full reads nothing and returns false.
class cSerializeBuffer {
public:
    cSerializeBuffer() = default;
    cSerializeBuffer(const void* data, std::size_t size);

    bool Write(const void* data, std::size_t size);
    bool Read(void* data, std::size_t size);
    // Gives the next `size` bytes without copying them, or null when fewer remain.
    const unsigned char* Take(std::size_t size);

    // Integers in the box's byte order: little-endian, two's complement.
    template <typename T> bool WriteInt(T value) {
        unsigned char bytes[sizeof(T)];
        auto bits = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
        }
        return Write(bytes, sizeof(T));
    }
    template <typename T> bool ReadInt(T& value) {
        const unsigned char* bytes = Take(sizeof(T));
        if (bytes == nullptr) {
            return false;
        }
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        }
        value = static_cast<T>(bits);
        return true;
    }

    // A block: its length as 4 bytes, then its bytes. Writing fails for a block the
    // length cannot carry; reading gives null, taking nothing further, when the
    // bytes present are fewer than the length says.
    bool WriteBlock(const void* data, std::size_t size);
    const unsigned char* ReadBlock(std::size_t& size);

    const unsigned char* Data() const { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }
    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_bytes.size() - m_position; }
    // Rewinds reading to the first byte.
    void Reset() { m_position = 0; }
    // Drops every byte.
    void Clear();

private:
    std::vector<unsigned char> m_bytes;
    std::size_t m_position = 0;
};

} // namespace fwk
