#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_data.h"

#include <string>

namespace secureIO {

// The answer to a security module's CSR request: one certificate signing request per
// WAN key (TLS, signature, encryption) and the container.
class ccSmCsr : public fwk::ISerialize {
public:
    ccSmCsr() = default;

    void SetWanTls(const fwk::cData& wanTls) { m_wanTls = wanTls; }
    void SetWanSig(const fwk::cData& wanSig) { m_wanSig = wanSig; }
    void SetWanEnc(const fwk::cData& wanEnc) { m_wanEnc = wanEnc; }
    void SetContainer(const fwk::cData& container) { m_container = container; }

    const fwk::cData& GetWanTls() const { return m_wanTls; }
    const fwk::cData& GetWanSig() const { return m_wanSig; }
    const fwk::cData& GetWanEnc() const { return m_wanEnc; }
    const fwk::cData& GetContainer() const { return m_container; }

    static std::string sTypeName() { return "ccSmCsr"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    // False at the first field that cannot be written.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_data m_wanTls;
    fwk::s_data m_wanSig;
    fwk::s_data m_wanEnc;
    fwk::s_data m_container;
};

} // namespace secureIO
