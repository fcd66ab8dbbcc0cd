/*
 * Makes text a serialisable value that can stand in for a plain string. It converts implicitly
 * from std::string and C strings, converts back to a const std::string reference without copying,
 * and compares for equality with both.
 */
#pragma once

#include "fwk/ISerialize.h"

#include <string>

namespace fwk {

// A serialisable text. Byte form: version header, the length as 4 bytes, the bytes.
// Text form: the text itself, whatever the format.
class s_string : public ISerialize {
public:
    s_string() = default;
    s_string(const std::string& text) : m_text(text) {}
    // Null counts as empty text, because building a std::string from a null pointer is undefined.
    s_string(const char* text) : m_text(text != nullptr ? text : "") {}
    s_string(const s_string&) = default;
    s_string& operator=(const s_string&) = default;
    s_string& operator=(const std::string& text) {
        m_text = text;
        return *this;
    }
    s_string& operator=(const char* text) {
        m_text = text != nullptr ? text : "";
        return *this;
    }
    operator const std::string&() const { return m_text; }
    const std::string& str() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    bool empty() const { return m_text.empty(); }
    std::size_t size() const { return m_text.size(); }

    static std::string sTypeName() { return "s_string"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    friend bool operator==(const s_string& a, const s_string& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const s_string& a, const s_string& b) { return a.m_text != b.m_text; }
    // Orders by byte value, not by number or alphabet: "10" comes before "9" and "Z" before "a".
    friend bool operator<(const s_string& a, const s_string& b) { return a.m_text < b.m_text; }
    friend bool operator==(const s_string& a, const std::string& b) { return a.m_text == b; }
    friend bool operator!=(const s_string& a, const std::string& b) { return a.m_text != b; }
    // Without this overload a literal could convert to s_string or to std::string and the call
    // would be ambiguous. Here b must not be null, unlike in the constructor and assignment.
    friend bool operator==(const s_string& a, const char* b) { return a.m_text == b; }
    friend bool operator!=(const s_string& a, const char* b) { return a.m_text != b; }

private:
    std::string m_text;
};

} // namespace fwk
