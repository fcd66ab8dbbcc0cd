/*
 * Declares two device messages, a sign of life and an audit record, that can be written as bytes,
 * XML or text. Each passes itself to the payload base as a template argument, so the base can
 * reach its static names and ids without a virtual call. Both override the byte form in both
 * directions, but of the XML form only the writing side.
 */
#pragma once

#include "kmb/ccKmbAdminPayload.h"

#include "fwk/cTime.h"
#include "fwk/s_socket_addr.h"

namespace kmb {

// A device's sign of life; made only by the object factory.
class ccKmbAlive : public ccKmbAdminPayload<ccKmbAlive> {
public:
    ccKmbAlive();
    static std::string sTypeName() { return "ccKmbAlive"; }
    static constexpr const char* kElement = "alive";
    static constexpr const char* kTraceId = "903";

    // The other three fields have no setter, so this is the one value a caller can put in
    // directly.
    void SetWanIP(const fwk::s_socket_addr& address) { m_wanIp = address; }

    using ccKmbAdminPayload::Deserialize;
    using ccKmbAdminPayload::Serialize;
    // Without the using lines above, these overrides would hide the base's other overloads of the
    // same names.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    bool Serialize(xmlNode*& node, const char* name) const override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_deviceId;
    fwk::s_string m_imsi;
    fwk::s_socket_addr m_wanIp;
    fwk::s_string m_state;
};

// A device's audit record; made by nothing in this library and not registered.
class ccKmbAuditEvent : public ccKmbAdminPayload<ccKmbAuditEvent> {
public:
    ccKmbAuditEvent();
    static std::string sTypeName() { return "ccKmbAuditEvent"; }
    static constexpr const char* kElement = "audit-event";
    // Same id as ccKmbAlive, so the id alone does not tell the two types apart.
    static constexpr const char* kTraceId = "903";

    using ccKmbAdminPayload::Deserialize;
    using ccKmbAdminPayload::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    bool Serialize(xmlNode*& node, const char* name) const override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_deviceId;
    fwk::s_string m_level;
    fwk::cTime m_auditTime;
    fwk::s_string m_message;
};

} // namespace kmb
