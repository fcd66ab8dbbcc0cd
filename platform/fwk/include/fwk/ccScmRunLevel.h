#pragma once

#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"

namespace fwk {

// A run level between the service control manager and a service: the level asked
// for with whether the level before succeeded, or the level a service confirms
// with its success and reason. Byte form: version header, level, status, text.
class ccScmRunLevel : public ISerialize {
public:
    ccScmRunLevel() = default;
    ccScmRunLevel(int level, bool status, const std::string& text) : m_level(level), m_status(status), m_text(text) {}

    int GetLevel() const { return m_level; }
    bool GetStatus() const { return m_status; }
    const std::string& GetText() const { return m_text.str(); }

    static std::string sTypeName() { return "ccScmRunLevel"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    s_basic_int<int> m_level;
    s_bool m_status;
    s_string m_text;
};

} // namespace fwk
