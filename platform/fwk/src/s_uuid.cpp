/*
 * Makes, parses, prints and serializes 16-byte ids. New ids draw their bytes from a pool kept per
 * thread, which is refilled from the kernel when too little is left and emptied in a forked child.
 * Parsing and deserializing build the bytes in a local array first, so an id keeps its old value
 * when the input is refused. The byte form is a version, the 16 bytes and the validity flag.
 */
#include "fwk/s_uuid.h"

#include "fwk/cHelper.h"
#include "fwk/cSerializeBuffer.h"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <random>

namespace fwk {

namespace {
void FillRandom(unsigned char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = getrandom(bytes + done, size - done, 0);
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    if (done < size) {
        // getrandom cannot fail on a running Linux; keep ids unique regardless.
        std::random_device device;
        for (; done < size; ++done) {
            bytes[done] = static_cast<unsigned char>(device());
        }
    }
}

// Random bytes for ids, fetched many at a time: one getrandom per id was a system
// call on every request. A forked child starts with an empty pool, so it never hands
// out its parent's ids.
struct RandomPool {
    std::array<unsigned char, 512> bytes{};
    std::size_t next = 0;
};
// Starts with `next` at the end, 512, so the pool counts as used up and a thread's first request
// fills it.
thread_local RandomPool t_pool{{}, sizeof RandomPool::bytes};

void EmptyPool() { t_pool.next = t_pool.bytes.size(); }

void TakeRandom(unsigned char* bytes, std::size_t size) {
    // Registered once per process, on first use; the third argument is the handler that runs in
    // the child.
    static const bool forkSafe = pthread_atfork(nullptr, nullptr, EmptyPool) == 0;
    // Without the handler a child would inherit the parent's unused bytes and repeat its ids, so
    // the pool is bypassed.
    if (!forkSafe) {
        FillRandom(bytes, size);
        return;
    }
    // A remainder too small for the request is dropped. Ids of 16 bytes use up a fill exactly, 32
    // to each 512 bytes. `size` must not exceed 512.
    if (t_pool.bytes.size() - t_pool.next < size) {
        FillRandom(t_pool.bytes.data(), t_pool.bytes.size());
        t_pool.next = 0;
    }
    std::copy_n(t_pool.bytes.data() + t_pool.next, size, bytes);
    t_pool.next += size;
}

bool IsDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }
} // namespace

s_uuid s_uuid::Create() {
    s_uuid id;
    TakeRandom(id.m_bytes.data(), id.m_bytes.size());
    // The high four bits become 4, the version of a random UUID: 0xAB turns into 0x4B.
    id.m_bytes[6] = static_cast<unsigned char>((id.m_bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, the standard variant: 0xFF turns into 0xBF.
    id.m_bytes[8] = static_cast<unsigned char>((id.m_bytes[8] & 0x3F) | 0x80);
    id.m_valid = true;
    return id;
}

bool s_uuid::FromString(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    std::array<unsigned char, 16> bytes{};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsDashPosition(i)) {
            if (text[i] != '-') {
                return false;
            }
            continue;
        }
        const int value = cHelper::HexDigit(text[i]);
        if (value < 0) {
            return false;
        }
        // The first digit of a pair goes to the high half: "a7" gives 0xA0, then 0xA7. The 36
        // characters less 4 dashes are 32 digits, so the index ends at 15.
        bytes[nibble / 2] = static_cast<unsigned char>(bytes[nibble / 2] | (value << (nibble % 2 == 0 ? 4 : 0)));
        ++nibble;
    }
    m_bytes = bytes;
    m_valid = true;
    return true;
}

bool s_uuid::Serialize(cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    buffer.Write(m_bytes.data(), m_bytes.size());
    return m_valid.Serialize(buffer);
}

bool s_uuid::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    std::array<unsigned char, 16> bytes{};
    s_bool valid;
    if (!buffer.Read(bytes.data(), bytes.size()) || !valid.Deserialize(buffer)) {
        return false;
    }
    m_bytes = bytes;
    m_valid = valid;
    return true;
}

std::string s_uuid::ToString(const std::string& /*format*/) const {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // Dashes before these bytes land at text positions 8, 13, 18 and 23, where FromString
        // expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[m_bytes[i] >> 4];
        text += digits[m_bytes[i] & 15];
    }
    return text;
}

} // namespace fwk
