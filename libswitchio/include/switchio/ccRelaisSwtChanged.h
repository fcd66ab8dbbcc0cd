/*
 * Carries a switch-table profile as an id, two validity texts and a list of switch handlers,
 * filled through the setters before sending and read through the getters after Deserialize. The
 * setters store what they are given without checking it, so an object can hold an id with the
 * other fields still at their defaults.
 */
#pragma once

#include "fwk/ISerialize.h"
#include "fwk/RegisterObject.h"
#include "fwk/s_string.h"
#include "fwk/s_swt_switchhandler.h"

#include <string>

namespace switchIO {

// Payload of "SWITCHYARD::ON-REL-SWITCHTABLE-CHANGED" and "-DELETED": a switch-table
// profile, or for a deletion its id alone.
class ccRelaisSwtChanged : public fwk::ISerialize {
public:
    ccRelaisSwtChanged() = default;
    ccRelaisSwtChanged(const ccRelaisSwtChanged& other) = default;
    ccRelaisSwtChanged& operator=(const ccRelaisSwtChanged& other) = default;
    ~ccRelaisSwtChanged() override = default;

    static std::string sTypeName() { return "ccRelaisSwtChanged"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    const fwk::s_string& GetId() const { return m_id; }
    void SetId(const fwk::s_string& id) { m_id = id; }
    // The validity as the sender gives it.
    std::string GetValidFrom() const { return m_validFrom; }
    void SetValidFrom(const std::string& validFrom) { m_validFrom = validFrom; }
    // Returned by value, like GetValidFrom, so the result stays usable after the object changes or
    // goes away.
    std::string GetValidTo() const { return m_validTo; }
    void SetValidTo(const std::string& validTo) { m_validTo = validTo; }
    // Refers to the list held here: a caller that needs it beyond this object's life has to copy
    // it.
    const fwk::s_list_swt_switchhandler& GetSwitchHandlerList() const { return m_switchHandlers; }
    void SetSwitchHandlerList(const fwk::s_list_swt_switchhandler& handlers) {
        m_switchHandlers = handlers;
    }

private:
    fwk::s_string m_id;
    // Both ends of the validity are kept as text; the setters neither parse them nor compare one
    // with the other.
    fwk::s_string m_validFrom;
    fwk::s_string m_validTo;
    fwk::s_list_swt_switchhandler m_switchHandlers;
};

extern fwk::RegisterObject<ccRelaisSwtChanged> r_ccRelaisSwtChanged;

} // namespace switchIO
