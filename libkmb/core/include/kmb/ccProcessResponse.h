#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"

#include <string>

namespace fwk {
class s_list_iserialize;
}

namespace kmb {

// The answer to a resource request: success, the failure reason, whether further
// fragments follow, and the answer's objects (one reference held).
class ccProcessResponse : public fwk::ISerialize {
public:
    ccProcessResponse() = default;
    // Takes over `objects` (may be null).
    ccProcessResponse(bool success, const std::string& reason, fwk::s_list_iserialize* objects,
                      bool moreDataAvailable);
    ~ccProcessResponse() override;
    ccProcessResponse(const ccProcessResponse&) = delete;
    ccProcessResponse& operator=(const ccProcessResponse&) = delete;

    bool HasSuccess() const { return m_success; }
    const std::string& GetReason() const { return m_reason; }
    bool MoreDataAvailable() const { return m_moreDataAvailable; }
    // Borrowed.
    fwk::s_list_iserialize* GetResponseObjects() const { return m_objects; }

    static std::string sTypeName() { return "ccProcessResponse"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_bool m_success;
    fwk::s_string m_reason;
    fwk::s_bool m_moreDataAvailable;
    fwk::s_list_iserialize* m_objects = nullptr;
};

} // namespace kmb
