#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_string.h"

#include <string>

namespace journalIO {

// A query of a log, with parameters passed through to the log service. The query owns
// its parameter map.
class ccLogQuery : public fwk::ISerialize {
public:
    ccLogQuery() = default;
    ccLogQuery(const ccLogQuery&) = delete;
    ccLogQuery& operator=(const ccLogQuery&) = delete;
    ~ccLogQuery() override;

    void SetDomain(const std::string& domain) { m_domain = domain; }
    std::string GetDomain() const { return m_domain; }
    // Takes the caller's reference on `params` (null for none) and releases the map
    // held before.
    void AssignParams(fwk::s_map_string_string* params);
    // Borrowed: valid while the query holds it.
    fwk::s_map_string_string* GetParams() const { return m_params; }

    static std::string sTypeName() { return "ccLogQuery"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    // False when the parameter map cannot be written (more entries than its count
    // carries).
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_domain;
    fwk::s_map_string_string* m_params = nullptr;
};

} // namespace journalIO
