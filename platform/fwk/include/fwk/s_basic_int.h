/*
 * Wraps a built-in integer so it can be used like a plain number and also be written to and read
 * from a cSerializeBuffer. Conversions in both directions are implicit, so other serialisable
 * types embed it and hand its value out as T. Serialize and Deserialize mirror each other, version
 * header first and value second, and ToString passes the value to FormatInteger in several forms.
 */
#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cSerializeBuffer.h"

#include <string>
#include <type_traits>

namespace fwk {

// The type names of the integer instances; they travel as type tags.
template <typename T> struct s_basic_int_TypeTrait;
// The primary template has no definition, so an integer type without a specialisation here, such
// as long, fails to compile instead of travelling under a wrong tag.
template <> struct s_basic_int_TypeTrait<signed char> { static constexpr const char* typeTrait = "s_int8"; };
template <> struct s_basic_int_TypeTrait<unsigned char> { static constexpr const char* typeTrait = "s_uint8"; };
template <> struct s_basic_int_TypeTrait<short> { static constexpr const char* typeTrait = "s_int16"; };
template <> struct s_basic_int_TypeTrait<unsigned short> { static constexpr const char* typeTrait = "s_uint16"; };
template <> struct s_basic_int_TypeTrait<int> { static constexpr const char* typeTrait = "s_int32"; };
template <> struct s_basic_int_TypeTrait<unsigned int> { static constexpr const char* typeTrait = "s_uint32"; };
template <> struct s_basic_int_TypeTrait<long long> { static constexpr const char* typeTrait = "s_int64"; };
template <> struct s_basic_int_TypeTrait<unsigned long long> { static constexpr const char* typeTrait = "s_uint64"; };

// The text form of an integer: `bits` is the value's two's-complement pattern as
// printed in hexadecimal, `hexDigits` the digits it is padded to.
std::string FormatInteger(long long value, unsigned long long bits, bool isNegative, int hexDigits,
                          const std::string& format);

// One serialisable integer: version header, then sizeof(T) bytes, least significant first.
template <typename T, int V = 1> class s_basic_int : public ISerialize {
    static_assert(std::is_integral<T>::value, "s_basic_int holds an integer");

public:
    s_basic_int() = default;
    s_basic_int(const T& value) : m_value(value) {}
    s_basic_int(const s_basic_int& other) : ISerialize(other), m_value(other.m_value) {}
    s_basic_int& operator=(const T& value) {
        m_value = value;
        return *this;
    }
    s_basic_int& operator=(const s_basic_int& other) {
        m_value = other.m_value;
        return *this;
    }
    operator T() const { return m_value; }
    s_basic_int operator++(int) {
        s_basic_int old(*this);
        // Narrow types are widened to int for the sum and cast back, so an unsigned char of 255
        // becomes 0.
        m_value = static_cast<T>(m_value + 1);
        return old;
    }
    s_basic_int operator--(int) {
        s_basic_int old(*this);
        m_value = static_cast<T>(m_value - 1);
        return old;
    }

    static std::string sTypeName() { return s_basic_int_TypeTrait<T>::typeTrait; }
    int Version() const override { return V; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;

    bool Serialize(cSerializeBuffer& buffer) const override {
        SerializeVersion(buffer);
        buffer.WriteInt(m_value);
        return true;
    }
    bool Deserialize(cSerializeBuffer& buffer) override {
        // A refused version returns before the value is read, so m_value keeps what it held.
        if (!IsVersion(DeserializeVersion(buffer), V)) {
            return false;
        }
        return buffer.ReadInt(m_value);
    }
    std::string ToString(const std::string& format) const override {
        // A signed char prints its hexadecimal form widened to int.
        using Printed = typename std::conditional<std::is_same<T, signed char>::value, int, T>::type;
        using Bits = typename std::make_unsigned<Printed>::type;
        // Going through Bits stops a negative value from being sign-extended to 64 bits: a short
        // of -1 gives 0xFFFF with 4 digits, while a signed char of -1 gives 0xFFFFFFFF with 2. The
        // sign is passed separately because a large unsigned long long turns negative in the first
        // argument.
        return FormatInteger(static_cast<long long>(m_value),
                             static_cast<unsigned long long>(static_cast<Bits>(static_cast<Printed>(m_value))),
                             m_value < 0, static_cast<int>(2 * sizeof(T)), format);
    }

private:
    T m_value = 0;
};

} // namespace fwk
