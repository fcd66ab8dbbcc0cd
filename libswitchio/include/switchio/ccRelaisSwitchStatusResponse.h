/*
 * Holds relay statuses in a list the object owns and carries them through the ISerialize forms. A
 * sender fills the list with AddRelayStatus before it serializes, and a receiver walks it after
 * Deserialize. A receiver that wants the incoming statuses alone has to start from an empty
 * object.
 */
#pragma once

#include "switchio/RelayStatus.h"

#include <list>

namespace switchIO {

// Payload of "SWITCHYARD::ON-REL-SWITCH-STATUS-RES": copies of relay statuses.
class ccRelaisSwitchStatusResponse : public fwk::ISerialize {
public:
    using const_iterator = std::list<RelayStatus>::const_iterator;

    ccRelaisSwitchStatusResponse() = default;
    ccRelaisSwitchStatusResponse(const ccRelaisSwitchStatusResponse& other) = default;
    ~ccRelaisSwitchStatusResponse() override = default;

    static std::string sTypeName() { return "ccRelaisSwitchStatusResponse"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // Appends the statuses read; those read before a failing one stay.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    const std::list<RelayStatus>& GetRelayStatusList() const { return m_statuses; }
    int GetRelayStatusCount() const { return static_cast<int>(m_statuses.size()); }
    // Forms a range with GetRelayStatusListEnd. Being std::list iterators, both stay valid while
    // further statuses are appended, and on an empty list they are equal.
    const_iterator GetRelayStatusListIterator() const { return m_statuses.begin(); }
    const_iterator GetRelayStatusListEnd() const { return m_statuses.end(); }
    // Appends a copy.
    void AddRelayStatus(RelayStatus& status) { m_statuses.push_back(status); }

private:
    // Owns the copies, so later changes to a status passed to AddRelayStatus do not show here.
    std::list<RelayStatus> m_statuses;
};

extern fwk::RegisterObject<ccRelaisSwitchStatusResponse> r_ccRelaisSwitchStatusResponse;

} // namespace switchIO
