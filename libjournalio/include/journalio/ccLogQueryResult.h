#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_bool.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_string.h"

#include <string>

namespace journalIO {

// The answer to a log query: the log, whether the query succeeded, the reason when it
// did not, and the entries found (audit records). The result owns its entry list.
class ccLogQueryResult : public fwk::ISerialize {
public:
    ccLogQueryResult() = default;
    ccLogQueryResult(const ccLogQueryResult&) = delete;
    ccLogQueryResult& operator=(const ccLogQueryResult&) = delete;
    ~ccLogQueryResult() override;

    void SetDomain(const std::string& domain) { m_domain = domain; }
    std::string GetDomain() const { return m_domain; }
    void SetSuccess(bool success) { m_success = success; }
    bool GetSuccess() const { return m_success; }
    void SetError(const std::string& error) { m_error = error; }
    std::string GetError() const { return m_error; }
    // Takes the caller's reference on `entries` (null for none) and releases the list
    // held before.
    void AssignEntries(fwk::s_list_iserialize* entries);
    // Borrowed: valid while the result holds it.
    fwk::s_list_iserialize* GetEntries() const { return m_entries; }

    static std::string sTypeName() { return "ccLogQueryResult"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    // False when an entry cannot be written.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_domain;
    fwk::s_bool m_success = true;
    fwk::s_string m_error;
    fwk::s_list_iserialize* m_entries = nullptr;
};

} // namespace journalIO
