#pragma once

#include "kmb/cKmbProfile.h"
#include "switchio/RelayMgrConfig.h"

#include <string>

namespace kmb {

// The relay manager's configuration as a stored profile below the relays folder.
// The host's gate must accept it before it is stored, and the host is told after;
// it cannot be removed through the resource protocol.
class ccKmbRelayProfile : public cKmbProfile {
public:
    static constexpr const char* kTable = "relayprofiles";

    ccKmbRelayProfile();
    explicit ccKmbRelayProfile(const std::string& id);

    static std::string sTypeName() { return "ccKmbRelayProfile"; }
    std::string TypeName() const override { return sTypeName(); }
    // "invalid xml version <v>", a missing "id" (error left as it is), and what the
    // configuration's reader says of each "relayMgr-config" child.
    bool Deserialize(xmlNode*& node, std::string& error) override;
    using cKmbResourceNode::Deserialize;
    std::string ToString(const std::string& format) const override;
    // The profile checks nothing itself.
    bool Validate(std::string& error) override;

    const switchIO::RelayMgrConfig& GetRelaisConfig() const { return m_relaisConfig; }
    void SetRelaisConfig(const switchIO::RelayMgrConfig& config) { m_relaisConfig = config; }

protected:
    const char* DefaultElement() const override { return "relay-profile"; }
    const char* VersionTraceId() const override { return "910"; }
    bool SerializeFields(fwk::cSerializeBuffer& buffer) const override;
    bool DeserializeFields(fwk::cSerializeBuffer& buffer) override;
    bool SerializeXmlFields(xmlNode* node) const override;
    bool HostValidate(std::string& error) override;
    void HostStored() override;
    std::string RemoveRefusal() const override { return "verb DELETE not supported"; }

private:
    switchIO::RelayMgrConfig m_relaisConfig;
};

} // namespace kmb
