#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cMap.h"
#include "fwk/s_string.h"

#include <map>
#include <string>

namespace fwk {

// Text to text, ordered by ascending key. Byte form: version header, the entry
// count as a whole s_basic_int<unsigned short>, then key and value of every entry
// as s_string. In memory values are ISO-8859-1; in XML they travel as UTF-8.
class s_map_string_string : public ISerialize, public cMap<s_string, s_string> {
public:
    // The count is 16 bits wide.
    static constexpr std::size_t MaxEntries = 65535;

    s_map_string_string() = default;
    s_map_string_string(const s_map_string_string&) = default;
    s_map_string_string& operator=(const s_map_string_string&) = default;
    s_map_string_string& operator=(const std::map<std::string, std::string>& entries);

    static std::string sTypeName() { return "s_map_string_string"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    // Refuses, writing nothing, a map whose count the 16-bit field cannot carry.
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    // One child element per entry, named by the key, holding the value.
    bool Serialize(xmlNode*& node, const char* name) const override;
    // Adds the children's entries to those already held.
    bool Deserialize(xmlNode*& node, std::string& reason) override;
    std::string ToString(const std::string& format) const override;

    // Converts `text` between `encoding` and UTF-8; false, `out` unchanged, when the
    // encoding is unknown or the text does not convert in full.
    static bool EncodeInput(const char* text, std::string& out, const char* encoding);
    static bool EncodeOutput(const char* text, std::string& out, const char* encoding);
};

} // namespace fwk
