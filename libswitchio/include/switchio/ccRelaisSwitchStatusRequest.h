#pragma once

#include "switchio/RelayTypes.h"

#include "fwk/ISerialize.h"
#include "fwk/RegisterObject.h"

#include <string>
#include <vector>

namespace switchIO {

// Payload of "SWITCHYARD::ON-REL-SWITCH-STATUS-REQ": the relays whose status is
// asked for, in order.
class ccRelaisSwitchStatusRequest : public fwk::ISerialize {
public:
    // The relay names as they travel: a signed-byte count, then each name as an
    // s_basic_int<int>. It has no version header of its own.
    struct RelaisSwitchStatusRequestStructv0 {
        RelaisSwitchStatusRequestStructv0() = default;
        RelaisSwitchStatusRequestStructv0(const RelaisSwitchStatusRequestStructv0&) = default;

        // Fails, writing nothing, for more names than the count can carry.
        bool Serialize(fwk::cSerializeBuffer& buffer) const;
        // Fails when the count or a name is cut short.
        bool Deserialize(fwk::cSerializeBuffer& buffer);
        std::string ToString(const std::string& format) const;
        // Appends the other record's names.
        RelaisSwitchStatusRequestStructv0&
        operator=(const RelaisSwitchStatusRequestStructv0& other);

        std::vector<board::_RelaisNameEnum> relaisNames;
    };

    // The count travels as a signed byte.
    static constexpr int MaxRelaisNames = 127;

    ccRelaisSwitchStatusRequest() = default;
    ~ccRelaisSwitchStatusRequest() override = default;

    static std::string sTypeName() { return "ccRelaisSwitchStatusRequest"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // Appends the names read, or none when the form is cut short.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    int getRelaisNameCount() const { return static_cast<int>(m_request.relaisNames.size()); }
    // The name at the index; relay_none for an index outside the list.
    board::_RelaisNameEnum getRelaisName(int index) const;
    // Appends a name; false, nothing appended, once MaxRelaisNames are held.
    bool setRelaisName(board::_RelaisNameEnum name);

private:
    RelaisSwitchStatusRequestStructv0 m_request;
};

extern fwk::RegisterObject<ccRelaisSwitchStatusRequest> r_ccRelaisSwitchStatusRequest;

} // namespace switchIO
