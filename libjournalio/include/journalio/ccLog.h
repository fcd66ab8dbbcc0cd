#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"

#include <string>

namespace journalIO {

// A log and its maximum number of entries: the request to size a log, or (with a
// maximum of 0) to clear it.
class ccLog : public fwk::ISerialize {
public:
    ccLog() = default;

    void SetDomain(const std::string& domain) { m_domain = domain; }
    std::string GetDomain() const { return m_domain; }
    void SetMaxCount(unsigned int maxCount) { m_maxCount = maxCount; }
    unsigned int GetMaxCount() const { return m_maxCount; }

    static std::string sTypeName() { return "ccLog"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_domain;
    fwk::s_basic_int<unsigned int> m_maxCount;
};

} // namespace journalIO
