#pragma once

#include "kmb/cKmbPayload.h"
#include "switchio/RelayStatus.h"

#include <list>
#include <string>

namespace kmb {

// The status of several relays: the answer of the relays folder's method
// "relay-status-all".
class ccKmbRelayStatusAll : public cKmbPayload {
public:
    static constexpr int MaxStatuses = 127;

    static std::string sTypeName() { return "ccKmbRelayStatusAll"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    // Refuses more statuses than the one-byte count carries.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    bool Serialize(xmlNode*& node, const char* name) const override;
    std::string ToString(const std::string& format) const override;

    const std::list<switchIO::RelayStatus>& GetRelayStatusList() const { return m_statuses; }
    void SetRelayStatus(const std::list<switchIO::RelayStatus>& statuses) { m_statuses = statuses; }

private:
    std::list<switchIO::RelayStatus> m_statuses;
};

} // namespace kmb
