#pragma once

#include "kmb/cKmbPayload.h"

#include "fwk/s_data.h"

namespace kmb {

// What the security module needs for a GZ certificate request: the PACE PIN (plain
// text in XML, never in the text form), the root CA, the platform key and the issuer
// (base64 children).
class ccKmbSmGenerateGz : public cKmbPayload {
public:
    static std::string sTypeName() { return "ccKmbSmGenerateGz"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }

    fwk::cData& GetPacePin() { return m_pacePin.GetData(); }
    fwk::cData& GetRootCa() { return m_rootCa.GetData(); }
    fwk::cData& GetPlatformKey() { return m_platformKey.GetData(); }
    fwk::cData& GetIssuer() { return m_issuer.GetData(); }

    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_data m_pacePin;
    fwk::s_data m_rootCa;
    fwk::s_data m_platformKey;
    fwk::s_data m_issuer;
};

} // namespace kmb
