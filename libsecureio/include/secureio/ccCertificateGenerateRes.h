#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"

#include <string>

namespace secureIO {

// The payload of "CRYPT::CERTIFICATE-GENERATE-ACK": whether a certificate was made,
// the reason when not, the certificate, its private key and the gateway's
// certificate.
class ccCertificateGenerateRes : public fwk::ISerialize {
public:
    ccCertificateGenerateRes() = default;

    void SetSuccess(bool success) { m_success = success; }
    void SetErorr(const std::string& error) { m_error = error; }
    void SetCert(const fwk::cData& cert) { m_cert = cert; }
    void SetPrivKey(const fwk::cData& privKey) { m_privKey = privKey; }
    void SetSmgwCert(const fwk::cData& smgwCert) { m_smgwCert = smgwCert; }

    bool GetSuccess() const { return m_success; }
    const std::string& GetError() const { return m_error; }
    const fwk::cData& GetCert() const { return m_cert; }
    const fwk::cData& GetPrivKey() const { return m_privKey; }
    const fwk::cData& GetSmgwCert() const { return m_smgwCert; }

    static std::string sTypeName() { return "ccCertificateGenerateRes"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // The private key shows as a mask only.
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_bool m_success;
    fwk::s_string m_error;
    fwk::s_data m_cert;
    fwk::s_data m_privKey;
    fwk::s_data m_smgwCert;
};

} // namespace secureIO
