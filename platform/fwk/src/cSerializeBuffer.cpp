/*
 * A byte buffer that is appended to at the end and read from a moving position. It either owns its
 * bytes or is a view of the caller's memory; methods that change bytes call Own first, which
 * copies the view. Reads are checked against the bytes left, and a failed Take leaves the position
 * where it was.
 */
#include "fwk/cSerializeBuffer.h"

#include <algorithm>
#include <cstring>

namespace fwk {

cSerializeBuffer::cSerializeBuffer(const void* data, std::size_t size) { Write(data, size); }

// Nothing is copied, so the caller's memory must stay valid until the view is changed, cleared or
// gone.
cSerializeBuffer cSerializeBuffer::View(const void* data, std::size_t size) {
    cSerializeBuffer buffer;
    if (data != nullptr && size > 0) {
        buffer.m_view = static_cast<const unsigned char*>(data);
        buffer.m_viewSize = size;
    }
    return buffer;
}

// The copy holds the same bytes in the same order, so the read position stays right.
void cSerializeBuffer::Own() {
    if (m_view != nullptr) {
        m_bytes.assign(m_view, m_view + m_viewSize);
        m_view = nullptr;
        m_viewSize = 0;
    }
}

void cSerializeBuffer::Reserve(std::size_t size) {
    Own();
    m_bytes.reserve(size);
}

bool cSerializeBuffer::Write(const void* data, std::size_t size) {
    if (size == 0) {
        return true;
    }
    if (data == nullptr) {
        return false;
    }
    Own();
    const auto* bytes = static_cast<const unsigned char*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    return true;
}

const unsigned char* cSerializeBuffer::Take(std::size_t size) {
    if (size > Remaining()) {
        return nullptr;
    }
    const unsigned char* bytes = Data() + m_position;
    m_position += size;
    return bytes;
}

bool cSerializeBuffer::Read(void* data, std::size_t size) {
    const unsigned char* bytes = Take(size);
    if (bytes == nullptr) {
        return false;
    }
    if (size > 0) {
        std::memcpy(data, bytes, size);
    }
    return true;
}

bool cSerializeBuffer::WriteBlock(const void* data, std::size_t size) {
    if (size > UINT32_MAX) {
        return false;
    }
    return WriteInt(static_cast<std::uint32_t>(size)) && Write(data, size);
}

const unsigned char* cSerializeBuffer::ReadBlock(std::size_t& size) {
    std::uint32_t length = 0;
    if (!ReadInt(length)) {
        return nullptr;
    }
    // The length is checked against the bytes present before anyone allocates.
    const unsigned char* bytes = Take(length);
    // A block of length zero gives a pointer with size 0; null stands for a failure.
    size = bytes != nullptr ? length : 0;
    return bytes;
}

void cSerializeBuffer::Clear() {
    m_bytes.clear();
    m_view = nullptr;
    m_viewSize = 0;
    m_position = 0;
}

void cSerializeBuffer::Truncate(std::size_t size) {
    if (size < Size()) {
        Own();
        m_bytes.resize(size);
        // Keeps the position inside the buffer: cutting 10 bytes to 5 moves a position of 8 back
        // to 5.
        m_position = std::min(m_position, size);
    }
}

bool cSerializeBuffer::WriteIntAt(std::size_t at, std::uint32_t value) {
    // Testing at first keeps the subtraction from wrapping. In 10 bytes, 6 is the last offset that
    // fits.
    if (at > Size() || Size() - at < sizeof value) {
        return false;
    }
    Own();
    for (std::size_t i = 0; i < sizeof value; ++i) {
        // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
        m_bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
    return true;
}

} // namespace fwk
