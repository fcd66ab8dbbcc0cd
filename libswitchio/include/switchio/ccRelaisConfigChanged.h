#pragma once

#include "switchio/RelayMgrConfig.h"

namespace switchIO {

// Payload of "SWITCHYARD::ON-REL-CONFIG-CHANGED": a new relay manager configuration.
class ccRelaisConfigChanged : public fwk::ISerialize {
public:
    ccRelaisConfigChanged() = default;
    ccRelaisConfigChanged(const ccRelaisConfigChanged& other) = default;
    ccRelaisConfigChanged& operator=(const ccRelaisConfigChanged& other) = default;
    ~ccRelaisConfigChanged() override = default;

    static std::string sTypeName() { return "ccRelaisConfigChanged"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    // Fails unless the configuration holds exactly four relay configurations.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // True for a message of this version whatever the configuration's reader says;
    // the configuration keeps what that reader left.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    const RelayMgrConfig& GetRelayMgrConfig() const { return m_config; }
    void SetRelayMgrConfig(const RelayMgrConfig& config) { m_config = config; }

private:
    RelayMgrConfig m_config;
};

extern fwk::RegisterObject<ccRelaisConfigChanged> r_ccRelaisConfigChanged;

} // namespace switchIO
