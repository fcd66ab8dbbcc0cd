#pragma once

#include "switchio/RelayConfig.h"

#include <map>

namespace switchIO {

// The relay manager's configuration: the random start-up switching delay and
// whether it is used, and one configuration per relay, by ascending relay name.
// Its byte form always carries exactly four relay configurations.
class RelayMgrConfig : public fwk::ISerialize {
public:
    using ConfigMap = std::map<board::_RelaisNameEnum, RelayConfig>;
    using iterator = ConfigMap::iterator;
    using const_iterator = ConfigMap::const_iterator;

    RelayMgrConfig() = default;
    RelayMgrConfig(const RelayMgrConfig& other);
    // Replaces every relay configuration held; each copy is keyed by its own name.
    RelayMgrConfig& operator=(const RelayMgrConfig& other);
    ~RelayMgrConfig() override = default;

    static std::string sTypeName() { return "RelayMgrConfig"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    // Fails unless exactly four relay configurations are held.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // Replaces the relay configurations held with the four read; after a failure
    // they are left as they were.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    bool Serialize(xmlNode*& node, const char* name) const override;
    // A "relay-configs" element replaces the relay configurations held, which must
    // then be four; after a failure they are left as they were.
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;

    int GetStartupSwitchDelayRandomRangeSeconds() const {
        return m_startupSwitchDelayRandomRangeSeconds;
    }
    void SetStartupSwitchDelayRandomRangeSeconds(int seconds) {
        m_startupSwitchDelayRandomRangeSeconds = seconds;
    }
    bool GetUseStartupSwitchDelay() const { return m_useStartupSwitchDelay; }
    void SetUseStartupSwitchDelay(bool use) { m_useStartupSwitchDelay = use; }

    int GetRelayConfigCount() const { return static_cast<int>(m_relayConfigs.size()); }
    iterator GetRelayConfigIterator() { return m_relayConfigs.begin(); }
    iterator GetRelayConfigEnd() { return m_relayConfigs.end(); }
    const_iterator GetRelayConfigIterator() const { return m_relayConfigs.begin(); }
    const_iterator GetRelayConfigEnd() const { return m_relayConfigs.end(); }
    // Adds a copy under `name` unless a configuration is held under it already;
    // then the held one stays.
    void SetRelayConfig(board::_RelaisNameEnum name, const RelayConfig& config);

private:
    fwk::s_basic_int<int> m_startupSwitchDelayRandomRangeSeconds;
    fwk::s_bool m_useStartupSwitchDelay{false};
    ConfigMap m_relayConfigs;
};

extern fwk::RegisterObject<RelayMgrConfig> r_RelayMgrConfig;

} // namespace switchIO
