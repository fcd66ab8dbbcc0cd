/*
 * Wraps a bool so that it serialises like the other value types, while implicit conversions let
 * callers pass and test it as a plain flag.
 */
#pragma once

#include "fwk/ISerialize.h"

namespace fwk {

// A serialisable flag: version header, then one byte (1 true, 0 false).
class s_bool : public ISerialize {
public:
    s_bool() = default;
    s_bool(bool value) : m_value(value) {}
    s_bool(const s_bool&) = default;
    s_bool& operator=(const s_bool&) = default;
    s_bool& operator=(const bool& value) {
        m_value = value;
        return *this;
    }
    // Being implicit, this also lets the flag take part in arithmetic and comparisons as 0 or 1.
    operator bool() const { return m_value; }

    static std::string sTypeName() { return "s_bool"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    std::string ToString(const std::string& format) const override;

private:
    bool m_value = false;
};

} // namespace fwk
