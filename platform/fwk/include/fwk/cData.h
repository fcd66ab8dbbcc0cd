#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fwk {

// A byte buffer. Its text form is the bytes in hexadecimal, two digits each, with a
// separator between bytes (one blank unless set otherwise).
class cData {
public:
    cData() = default;
    cData(const void* data, std::size_t size);
    explicit cData(const std::string& bytes);

    const unsigned char* Data() const { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }
    bool Empty() const { return m_bytes.empty(); }
    const std::vector<unsigned char>& Bytes() const { return m_bytes; }
    std::string ToByteString() const { return std::string(m_bytes.begin(), m_bytes.end()); }

    void Assign(const void* data, std::size_t size);
    void Append(const void* data, std::size_t size);
    void Clear() { m_bytes.clear(); }

    std::string ToBase64() const;
    // Replaces the bytes with those of a Base64 text (line breaks and blanks are
    // skipped); false, the bytes unchanged, for a text that is no valid Base64.
    bool FromBase64(const std::string& text);

    void SetSeparator(const std::string& separator) { m_separator = separator; }
    void SetHexLowerCase(bool lowerCase) { m_hexLowerCase = lowerCase; }
    std::string ToString() const;

    friend bool operator==(const cData& a, const cData& b) { return a.m_bytes == b.m_bytes; }
    friend bool operator!=(const cData& a, const cData& b) { return a.m_bytes != b.m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
    std::string m_separator = " ";
    bool m_hexLowerCase = false;
};

} // namespace fwk
