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

// Bounds the objects one read of outside bytes may create, however deeply its lists
// nest: a few bytes with large counts must stay a few bytes in memory and time. The
// outermost list reader opens the budget and the readers nested in it share it.
class cReadBudget {
public:
    // Four lists of the most elements a 16-bit count can give.
    static constexpr std::size_t kMaxObjects = 4 * 65536;

    cReadBudget() {
        if (s_depth++ == 0) {
            s_used = 0;
        }
    }
    ~cReadBudget() { --s_depth; }
    cReadBudget(const cReadBudget&) = delete;
    cReadBudget& operator=(const cReadBudget&) = delete;

    // Counts one more object; false once the read has made all it may.
    bool Take() {
        if (s_used >= kMaxObjects) {
            return false;
        }
        ++s_used;
        return true;
    }

private:
    static inline thread_local int s_depth = 0;
    static inline thread_local std::size_t s_used = 0;
};

} // namespace fwk
