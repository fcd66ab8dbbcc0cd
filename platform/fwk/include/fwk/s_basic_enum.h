#pragma once

#include "fwk/s_basic_int.h"

namespace fwk {

// The type name of an enumeration instance; the library that owns E defines it.
template <typename E> struct s_basic_enum_TypeTrait {
    static const char* const typeTrait;
};

// An enumeration held in an embedded s_basic_int<int>: its byte and text forms are
// exactly that integer's (the enumeration adds no header of its own).
template <typename E, int V = 1> class s_basic_enum : public ISerialize {
public:
    s_basic_enum() = default;
    s_basic_enum(E value) : m_value(static_cast<int>(value)) {}
    s_basic_enum(const s_basic_enum& other) : ISerialize(other), m_value(other.m_value) {}
    s_basic_enum& operator=(const E& value) {
        m_value = static_cast<int>(value);
        return *this;
    }
    s_basic_enum& operator=(const s_basic_enum& other) {
        m_value = other.m_value;
        return *this;
    }
    operator E() const { return static_cast<E>(static_cast<int>(m_value)); }

    static std::string sTypeName() { return s_basic_enum_TypeTrait<E>::typeTrait; }
    int Version() const override { return V; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override { return m_value.Serialize(buffer); }
    bool Deserialize(cSerializeBuffer& buffer) override { return m_value.Deserialize(buffer); }
    std::string ToString(const std::string& format) const override { return m_value.ToString(format); }

private:
    s_basic_int<int, V> m_value;
};

} // namespace fwk
