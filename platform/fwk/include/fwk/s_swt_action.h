#pragma once

#include "fwk/s_basic_list.h"
#include "fwk/s_string.h"

namespace fwk {

// One scheduled action of a switch table: what to do, for how long, after which
// delay, and when as five cron fields. The texts are stored as given; the
// switch-table profile checks them. Byte form: version header, the eight texts.
class s_swt_action : public ISerialize {
public:
    s_swt_action() = default;
    s_swt_action(const s_swt_action&) = default;
    s_swt_action& operator=(const s_swt_action&) = default;

    static std::string sTypeName() { return "s_swt_action"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;
    void Clear();

    s_string type;            // "on", "off", "discard", or a power value
    s_string duration;        // "inf" or a number with "s", "m", "h" or "d"
    s_string activationDelay; // empty, "0s" or like duration
    s_string minutes;
    s_string hours;
    s_string days;
    s_string months;
    s_string weekday;
};

class s_list_swt_action : public s_basic_list<s_swt_action> {
public:
    static std::string sTypeName() { return "s_list_swt_action"; }
    std::string TypeName() const override { return sTypeName(); }
};

} // namespace fwk
