#pragma once

#include "fwk/s_basic_list.h"
#include "fwk/s_string.h"

namespace fwk {

// One process known to the service control manager. Byte form: version header,
// pid as s_basic_int<int>, name and service access point as s_string.
class ccScmProcessInfo : public ISerialize {
public:
    ccScmProcessInfo() = default;
    ccScmProcessInfo(int pid, const std::string& name, const std::string& sap) : m_pid(pid), m_name(name), m_sap(sap) {}

    int GetPid() const { return m_pid; }
    const std::string& GetName() const { return m_name.str(); }
    const std::string& GetSap() const { return m_sap.str(); }

    static std::string sTypeName() { return "ccScmProcessInfo"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    s_basic_int<int> m_pid;
    s_string m_name;
    s_string m_sap;
};

class s_list_ccScmProcess : public s_basic_list<ccScmProcessInfo> {
public:
    static std::string sTypeName() { return "s_list_ccScmProcess"; }
    std::string TypeName() const override { return sTypeName(); }
};

} // namespace fwk
