#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_bool.h"

#include <array>

namespace fwk {

// A 16-byte identifier (transaction ids, job ids) with a flag telling whether it
// was ever set. Byte form: version header, the 16 bytes, the flag as s_bool.
// Text form: 8-4-4-4-12 lower-case hexadecimal digits.
class s_uuid : public ISerialize {
public:
    s_uuid() = default;
    s_uuid(const s_uuid&) = default;
    s_uuid& operator=(const s_uuid&) = default;

    // A fresh random identifier (RFC 4122 version 4).
    static s_uuid Create();
    // Reads the text form; false, the id unchanged, for any other text.
    bool FromString(const std::string& text);

    bool IsValid() const { return m_valid; }
    const std::array<unsigned char, 16>& Bytes() const { return m_bytes; }

    static std::string sTypeName() { return "s_uuid"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    friend bool operator==(const s_uuid& a, const s_uuid& b) {
        return a.m_bytes == b.m_bytes && bool(a.m_valid) == bool(b.m_valid);
    }
    friend bool operator!=(const s_uuid& a, const s_uuid& b) { return !(a == b); }
    friend bool operator<(const s_uuid& a, const s_uuid& b) { return a.m_bytes < b.m_bytes; }

private:
    std::array<unsigned char, 16> m_bytes{};
    s_bool m_valid;
};

} // namespace fwk
