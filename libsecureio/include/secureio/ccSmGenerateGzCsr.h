#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_data.h"

#include <string>

namespace secureIO {

// The payload of "CRYPT::SM-GENERATE-GZ-CSR-REQ": what the security module needs to
// make the signing requests of the WAN keys. Byte form: pacepin, rootCa,
// platformKey, issuer (not the declaration order).
class ccSmGenerateGzCsr : public fwk::ISerialize {
public:
    ccSmGenerateGzCsr() = default;

    void SetPacePin(const fwk::cData& pacepin) { m_pacepin = pacepin; }
    void SetRootCa(const fwk::cData& rootCa) { m_rootCa = rootCa; }
    void SetIssuer(const fwk::cData& issuer) { m_issuer = issuer; }
    void SetPlatformKey(const fwk::cData& platformKey) { m_platformKey = platformKey; }

    const fwk::cData& GetPacePin() const { return m_pacepin; }
    const fwk::cData& GetRootCa() const { return m_rootCa; }
    const fwk::cData& GetIssuer() const { return m_issuer; }
    const fwk::cData& GetPlatformKey() const { return m_platformKey; }

    static std::string sTypeName() { return "ccSmGenerateGzCsr"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    // False at the first field that cannot be written.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // The PACE PIN shows as a mask only.
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_data m_pacepin;
    fwk::s_data m_rootCa;
    fwk::s_data m_issuer;
    fwk::s_data m_platformKey;
};

} // namespace secureIO
