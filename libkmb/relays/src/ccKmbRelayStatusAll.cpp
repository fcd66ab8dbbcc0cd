/*
 * Carries the statuses of several relays as one record. The binary form is the version, a count in
 * one signed byte and then the statuses in order; the XML form has one "relay-status" child for
 * each. Every status reads and writes its own fields.
 */
#include "kmb/ccKmbRelayStatusAll.h"

#include "fwk/s_basic_int.h"
#include "treekit/xml.h"

namespace kmb {

bool ccKmbRelayStatusAll::Serialize(fwk::cSerializeBuffer& buffer) const {
    // A longer list is refused before its count is narrowed to the signed byte, where it could
    // turn negative.
    if (!SerializeVersion(buffer) || m_statuses.size() > static_cast<size_t>(MaxStatuses)) {
        return false;
    }
    fwk::s_basic_int<signed char>(static_cast<signed char>(m_statuses.size())).Serialize(buffer);
    for (const switchIO::RelayStatus& status : m_statuses) {
        if (!status.Serialize(buffer)) {
            return false;
        }
    }
    return true;
}

bool ccKmbRelayStatusAll::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!ReadVersion(buffer, "903")) {
        return false;
    }
    fwk::s_basic_int<signed char> count;
    if (!count.Deserialize(buffer)) {
        return false;
    }
    // A count of zero or below runs no round, so the record is accepted without adding a status.
    for (int index = 0; index < count; ++index) {
        switchIO::RelayStatus status;
        if (!status.Deserialize(buffer)) {
            return false;
        }
        m_statuses.push_back(status);
    }
    return true;
}

bool ccKmbRelayStatusAll::Serialize(xmlNode*& node, const char* name) const {
    if (!BeginElement(node, name, "relay-status-all")) {
        return false;
    }
    for (const switchIO::RelayStatus& status : m_statuses) {
        // The child is made empty first, then the status fills it.
        xmlNode* child = xml::xmlNodeAddChild(node, "relay-status", "");
        if (!status.Serialize(child, name)) {
            return false;
        }
    }
    return true;
}

std::string ccKmbRelayStatusAll::ToString(const std::string& format) const {
    // Without this an empty list would give the bare type information; in the "SI" format it
    // yields an empty text anyway.
    if (format != "SI" && m_statuses.empty()) {
        return "";
    }
    std::string text = format == "SI" ? "" : TypeInfo();
    for (const switchIO::RelayStatus& status : m_statuses) {
        text += status.ToString(format);
    }
    return text;
}

} // namespace kmb
