#pragma once

#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"

namespace fwk {

// One message seen in a snooped process: which process, whether it was received or
// sent, and the message's text form. Byte form: version header, pid, process name,
// direction ("in" or "out"), message text.
class s_snoop : public ISerialize {
public:
    s_snoop() = default;
    s_snoop(int pid, const std::string& process, bool outgoing, const std::string& message)
        : m_pid(pid), m_process(process), m_direction(outgoing ? "out" : "in"), m_message(message) {}

    static std::string sTypeName() { return "s_snoop"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    // "<pid> <process> <direction> <message>".
    std::string ToString(const std::string& format) const override;

private:
    s_basic_int<int> m_pid;
    s_string m_process;
    s_string m_direction;
    s_string m_message;
};

} // namespace fwk
