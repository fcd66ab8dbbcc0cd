#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"

#include <string>
#include <vector>

namespace secureIO {

// The payload of "CRYPT::CERTIFICATE-VERIFY-REQ": a peer's certificates to check
// for a role. Byte form: role, the count, then that many certificates.
class ccCertificateVerify : public fwk::ISerialize {
public:
    // The slots a request has; a peer's chain never needs more.
    static constexpr unsigned short MaxCerts = 16;

    ccCertificateVerify() = default;

    void SetRole(const std::string& role) { m_role = role; }
    // Copies the certificate into the next free slot; false, changing nothing, when
    // all slots are in use.
    bool AddCert(const fwk::cData& cert);

    const std::string& GetRole() const { return m_role; }
    unsigned short GetCertCount() const { return m_certCount; }
    // The certificates in use, in the order they were added.
    std::vector<fwk::cData> GetCerts() const;

    static std::string sTypeName() { return "ccCertificateVerify"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // False for a wrong version or a count above the slots (then the count and the
    // certificates stay as they were). Otherwise true, also when the role or a
    // certificate cannot be read: the count says how many were sent.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_role;
    fwk::s_basic_int<unsigned short> m_certCount;
    fwk::s_data m_certs[MaxCerts];
};

} // namespace secureIO
