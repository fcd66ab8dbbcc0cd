#pragma once

#include "fwk/s_swt_action.h"

namespace fwk {

// One device of a switch table with its priority and actions. Byte form: version
// header, type, priority, then the action list.
class s_swt_switchhandler : public ISerialize {
public:
    s_swt_switchhandler() = default;
    s_swt_switchhandler(const s_swt_switchhandler&) = default;
    s_swt_switchhandler& operator=(const s_swt_switchhandler&) = default;

    static std::string sTypeName() { return "s_swt_switchhandler"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;
    void Clear();

    s_string type;     // a relay name: relay_s1 ... power_w
    s_string priority; // empty or "0" to "4"
    s_list_swt_action actions;
};

class s_list_swt_switchhandler : public s_basic_list<s_swt_switchhandler> {
public:
    static std::string sTypeName() { return "s_list_swt_switchhandler"; }
    std::string TypeName() const override { return sTypeName(); }
};

} // namespace fwk
