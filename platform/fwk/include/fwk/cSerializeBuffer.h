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
    // A copy of the bytes.
    cSerializeBuffer(const void* data, std::size_t size);
    // Reads the bytes where they are, without a copy: they must stay unchanged while
    // the buffer (or a copy of it) reads them. A write first copies them.
    static cSerializeBuffer View(const void* data, std::size_t size);

    bool Write(const void* data, std::size_t size);
    // Room for `size` bytes in all, so writes up to there allocate nothing.
    void Reserve(std::size_t size);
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

    const unsigned char* Data() const { return m_view != nullptr ? m_view : m_bytes.data(); }
    std::size_t Size() const { return m_view != nullptr ? m_viewSize : m_bytes.size(); }
    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return Size() - m_position; }
    // Rewinds reading to the first byte.
    void Reset() { m_position = 0; }
    // Drops every byte.
    void Clear();
    // Drops the bytes from `size` on (a write given up on).
    void Truncate(std::size_t size);
    // Writes a 32-bit integer over the 4 bytes at `at`, written before: a length
    // learnt only once what it counts has been written after it.
    bool WriteIntAt(std::size_t at, std::uint32_t value);

private:
    // A view's bytes become the buffer's own.
    void Own();

    std::vector<unsigned char> m_bytes;
    const unsigned char* m_view = nullptr; // the bytes of a view, else null
    std::size_t m_viewSize = 0;
    std::size_t m_position = 0;
};

// Bounds what one read of outside bytes may make on the heap, however deeply its
// lists nest: a few bytes with large counts, or many small forms of large objects,
// must stay a small multiple of those bytes in memory and time. The outermost
// reader opens the budget from the bytes it reads (a message for its payload and
// context together) and the readers nested in it share it; each object they make
// takes its size from it.
class cReadBudget {
public:
    // What one read may make: this multiple of its bytes, and at least the floor.
    static constexpr std::size_t kBytesPerByte = 16;
    static constexpr std::size_t kFloorBytes = 256 * 1024;
    // What the heap spends beside an object's own size (its block, its list node).
    static constexpr std::size_t kOverheadBytes = 32;

    explicit cReadBudget(std::size_t bytes) {
        if (s_depth++ == 0) {
            s_left = kFloorBytes + kBytesPerByte * bytes;
        }
    }
    ~cReadBudget() { --s_depth; }
    cReadBudget(const cReadBudget&) = delete;
    cReadBudget& operator=(const cReadBudget&) = delete;

    // Counts one more object of `size` bytes; false once the read has made all it may.
    bool Take(std::size_t size) {
        const std::size_t cost = size + kOverheadBytes;
        if (cost > s_left) {
            s_left = 0;
            return false;
        }
        s_left -= cost;
        return true;
    }

private:
    static inline thread_local int s_depth = 0;
    static inline thread_local std::size_t s_left = 0;
};

} // namespace fwk
