/*
 * Two payloads, a sign of life and an audit event, each turned into bytes, XML and text. Both
 * start with the device id, taken from the system at construction, and add three fields of their
 * own. The byte form is also read back, in exactly the order it was written. The text forms share
 * one helper, and the XML forms write one child per field.
 */
#include "kmb/ccKmbAlive.h"

#include "syskit/sysk.h"

namespace kmb {

namespace {
// The long form: the description, then every field after ", "; "SI" leaves the
// description out.
std::string FieldsText(const std::string& typeInfo, const std::string& format,
                       const std::vector<std::pair<std::string, std::string>>& fields) {
    // Nothing precedes the first field here, so its separator is empty: deviceId 7 and imsi 1 give
    // "deviceId=7, imsi=1".
    if (format == "SI") {
        return adminform::Labelled(fields, "", ", ");
    }
    // The same fields now follow the description, so the first one needs a separator too: the
    // description, then ", deviceId=7, imsi=1".
    return typeInfo + adminform::Labelled(fields, ", ", ", ");
}
} // namespace

// Only the device id is filled. Deserialize overwrites it, so a received payload shows the
// sender's id and not the local one.
ccKmbAlive::ccKmbAlive() : m_deviceId(sysk::GetDeviceId()) {}

bool ccKmbAlive::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_deviceId.Serialize(buffer) && m_imsi.Serialize(buffer) && m_wanIp.Serialize(buffer) &&
           m_state.Serialize(buffer);
}

bool ccKmbAlive::Deserialize(fwk::cSerializeBuffer& buffer) {
    // Without an accepted version no field is read. A failure further on leaves the earlier fields
    // already replaced, so the object is not usable after false.
    return ReadVersion(buffer) && m_deviceId.Deserialize(buffer) && m_imsi.Deserialize(buffer) &&
           m_wanIp.Deserialize(buffer) && m_state.Deserialize(buffer);
}

bool ccKmbAlive::Serialize(xmlNode*& node, const char* name) const {
    if (!NameElement(node, name)) {
        return false;
    }
    // AddElement writes an empty value as an element without a text child, so all four elements
    // are present even when a field is unset.
    adminform::AddElement(node, "device-id", m_deviceId.ToString(""));
    adminform::AddElement(node, "imsi", m_imsi.ToString(""));
    adminform::AddElement(node, "ip4", m_wanIp.ToString(""));
    adminform::AddElement(node, "state", m_state.ToString(""));
    return true;
}

std::string ccKmbAlive::ToString(const std::string& format) const {
    // The labels are independent of the XML names: the address is "wanip" here but "ip4" there.
    return FieldsText(TypeInfo(), format,
                      {{"deviceId", m_deviceId.ToString(format)},
                       {"imsi", m_imsi.ToString(format)},
                       {"wanip", m_wanIp.ToString(format)},
                       {"state", m_state.ToString(format)}});
}

// The level stays "security" until it is set or read from a buffer.
ccKmbAuditEvent::ccKmbAuditEvent() : m_deviceId(sysk::GetDeviceId()), m_level("security") {}

bool ccKmbAuditEvent::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_deviceId.Serialize(buffer) && m_level.Serialize(buffer) &&
           m_auditTime.Serialize(buffer) && m_message.Serialize(buffer);
}

bool ccKmbAuditEvent::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(buffer) && m_deviceId.Deserialize(buffer) && m_level.Deserialize(buffer) &&
           m_auditTime.Deserialize(buffer) && m_message.Deserialize(buffer);
}

bool ccKmbAuditEvent::Serialize(xmlNode*& node, const char* name) const {
    if (!NameElement(node, name)) {
        return false;
    }
    adminform::AddElement(node, "device-id", m_deviceId.ToString(""));
    adminform::AddElement(node, "level", m_level.ToString(""));
    adminform::AddElement(node, "audit-time", m_auditTime.ToString(""));
    adminform::AddElement(node, "message", m_message.ToString(""));
    return true;
}

std::string ccKmbAuditEvent::ToString(const std::string& format) const {
    return FieldsText(TypeInfo(), format,
                      {{"deviceId", m_deviceId.ToString(format)},
                       {"level", m_level.ToString(format)},
                       {"audit-time", m_auditTime.ToString(format)},
                       {"message", m_message.ToString(format)}});
}

} // namespace kmb
