#pragma once

#include "kmb/cKmbPayload.h"
#include "switchio/RelayMgrConfig.h"

#include <string>

namespace kmb {

// One relay manager configuration, rebuilt by type name from its byte form.
class ccKmbRelayConfig : public cKmbPayload {
public:
    static std::string sTypeName() { return "ccKmbRelayConfig"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // Always the element "relayMgr-config", whatever name is given.
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;

    const switchIO::RelayMgrConfig& GetConfig() const { return m_config; }
    void SetConfig(const switchIO::RelayMgrConfig& config) { m_config = config; }

private:
    switchIO::RelayMgrConfig m_config;
};

} // namespace kmb
