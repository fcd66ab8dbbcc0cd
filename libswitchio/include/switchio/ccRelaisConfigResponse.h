/*
 * Carries one relay manager configuration as a message payload: SetRelayMgrConfig copies it in
 * before Serialize writes it, and after Deserialize the receiver reads it through
 * GetRelayMgrConfig.
 */
#pragma once

#include "switchio/RelayMgrConfig.h"

namespace switchIO {

// Payload of "SWITCHYARD::ON-REL-CONFIG-RES": the relay manager configuration in force.
class ccRelaisConfigResponse : public fwk::ISerialize {
public:
    ccRelaisConfigResponse() = default;
    // Declaring the copy constructor and destructor suppresses the implicit moves, so moving a
    // response copies its configuration.
    ccRelaisConfigResponse(const ccRelaisConfigResponse& other) = default;
    ~ccRelaisConfigResponse() override = default;

    static std::string sTypeName() { return "ccRelaisConfigResponse"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    // Fails unless the configuration holds exactly four relay configurations.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    // The reference points into this message: copy the configuration to keep it longer than the
    // message, and expect SetRelayMgrConfig to change what it shows.
    const RelayMgrConfig& GetRelayMgrConfig() const { return m_config; }
    void SetRelayMgrConfig(const RelayMgrConfig& config) { m_config = config; }

private:
    RelayMgrConfig m_config;
};

extern fwk::RegisterObject<ccRelaisConfigResponse> r_ccRelaisConfigResponse;

} // namespace switchIO
