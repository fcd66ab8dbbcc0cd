#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_data.h"

#include <string>

namespace secureIO {

// The certificates of the three WAN keys (TLS, signature, encryption) for the
// security module to import. Its XML element ("sm-cert" unless named otherwise) has
// the children "wan-tls", "wan-sig" and "wan-enc", each Base64 with the attribute
// encoding="b64".
class ccSmCert : public fwk::ISerialize {
public:
    ccSmCert() = default;

    void SetWanTls(const fwk::cData& wanTls) { m_wanTls = wanTls; }
    void SetWanSig(const fwk::cData& wanSig) { m_wanSig = wanSig; }
    void SetWanEnc(const fwk::cData& wanEnc) { m_wanEnc = wanEnc; }

    const fwk::cData& GetWanTls() const { return m_wanTls; }
    const fwk::cData& GetWanSig() const { return m_wanSig; }
    const fwk::cData& GetWanEnc() const { return m_wanEnc; }

    static std::string sTypeName() { return "ccSmCert"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    // False at the first field that cannot be written.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    bool Serialize(xmlNode*& node, const char* name) const override;
    // Takes each known child that carries encoding="b64"; anything else is skipped.
    bool Deserialize(xmlNode*& node, std::string& err) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_data m_wanTls;
    fwk::s_data m_wanSig;
    fwk::s_data m_wanEnc;
};

} // namespace secureIO
