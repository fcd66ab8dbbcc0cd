/*
 * Holds the HAN profiles and the folder that manages them, and passes changes to the host as HAN
 * sessions. A profile is read from XML or from a byte buffer; Validate applies the profile's own
 * rule and HostValidate asks the host, while HostStored and HostRemoved hand the result on. Both
 * readers accept versions 1 and 2, where version 1 knows neither client address nor WAN id. The
 * ids "service" and "consumer" are special: they need a port and cannot be removed.
 */
#include "kmb/ccKmbHan.h"

#include "kmb/cKmbProcessor.h"
#include "kmb/ccKmbHanStatus.h"

#include "fwk/cHelper.h"
#include "fwk/s_list_iserialize.h"
#include "treekit/xml.h"

namespace kmb {

namespace {
// Used by the profile and by the folder, so that both name the same table.
const char* const kTable = "hanprofiles";
const char* const kProtocol = "kmb";

// One test serves two rules, the port demanded by Validate and the refusal in RemoveRefusal, so an
// id added here falls under both.
bool IsFixedProfile(const std::string& id) {
    return id == "service" || id == "consumer";
}
} // namespace

// The id is a placeholder that either Deserialize replaces with the real one.
ccKmbHanProfile::ccKmbHanProfile() : ccKmbHanProfile("generic-hanProfile") {}

ccKmbHanProfile::ccKmbHanProfile(const std::string& id)
    : cKmbProfile(sTypeName(), id, "generic HAN Profile", kTable, "hanProfile") {}

bool ccKmbHanProfile::SerializeFields(fwk::cSerializeBuffer& buffer) const {
    // The reader expects this order. Address and WAN id have to stay last, because version 1 data
    // ends after the port.
    return m_enable.Serialize(buffer) && m_port.Serialize(buffer) && m_address.Serialize(buffer) &&
           m_wanId.Serialize(buffer);
}

bool ccKmbHanProfile::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, 1) && !IsVersion(version, 2)) {
        TraceInvalidVersion(VersionTraceId(), TypeName(), version);
        return false;
    }
    fwk::s_string type;
    fwk::s_string id;
    fwk::s_string description;
    if (!type.Deserialize(buffer) || !id.Deserialize(buffer) || !description.Deserialize(buffer) ||
        !m_enable.Deserialize(buffer) || !m_port.Deserialize(buffer)) {
        return false;
    }
    // With version 1 data both members keep what the object held before, so a fresh object should
    // be used for reading.
    if (IsVersion(version, 2) && (!m_address.Deserialize(buffer) || !m_wanId.Deserialize(buffer))) {
        return false;
    }
    // Set only once every read has succeeded, whereas the other fields are read straight into the
    // members and may have changed when false is returned.
    SetObjectType(type);
    SetObjectId(id);
    SetDescription(description);
    return true;
}

bool ccKmbHanProfile::SerializeXmlFields(xmlNode* node) const {
    xml::xmlNodeAddChild(node, "enable", m_enable.ToString(""));
    // Port and client address exclude each other in XML: with port 8080 only "ip-port" is written,
    // even if an address is set, and with port 0 only the address.
    if (m_port != 0) {
        xml::xmlNodeAddChild(node, "ip-port", m_port.ToString(""));
    } else {
        xml::xmlNodeAddChild(node, "ip-client-address", m_address.ToString(""));
    }
    if (!m_wanId.str().empty()) {
        xml::xmlNodeAddChild(node, "wan-id", m_wanId.str());
    }
    return true;
}

bool ccKmbHanProfile::Deserialize(xmlNode*& node, std::string& error) {
    if (node == nullptr) {
        return false;
    }
    const int version = DeserializeVersion(node);
    if (!IsVersion(version, 1) && !IsVersion(version, 2)) {
        // Only the low byte is reported, so a version value of 0x0103 appears as 3.
        error = "invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    std::string id;
    if (!xml::xmlAttrGetContentByName(node, id, "id")) {
        return false;
    }
    SetObjectId(id);
    std::string description;
    // The children may come in any order, unknown ones are skipped, and the last of several equal
    // ones wins. A missing child leaves its member unchanged, except that a missing description
    // becomes empty.
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "description")) {
            description = text;
        } else if (xml::xmlNodeGetContentByName(child, text, "enable")) {
            // Only the exact text "true" enables the profile; "TRUE" or "1" disable it.
            m_enable = text == "true";
        } else if (xml::xmlNodeGetContentByName(child, text, "ip-port")) {
            // Parsed into a wider type so that the range can be checked before narrowing; 65536
            // would otherwise wrap to 0, which stands for no port.
            unsigned int port = 0;
            if (!fwk::cHelper::StringToNum(text, port) || port > 65535) {
                error = "invalid ip-port '" + text + "'";
                return false;
            }
            m_port = static_cast<unsigned short>(port);
        } else if (IsVersion(version, 2) &&
                   xml::xmlNodeGetContentByName(child, text, "ip-client-address")) {
            m_address.InitFromString(text);
        } else if (IsVersion(version, 2) && xml::xmlNodeGetContentByName(child, text, "wan-id")) {
            m_wanId = text;
        }
    }
    SetDescription(description);
    // Checked last, because the rule needs both the id from the attribute and the port from a
    // child.
    return Validate(error);
}

bool ccKmbHanProfile::Validate(std::string& error) {
    // Port 0 is refused for "service", while a profile with an id of its own may have it and is
    // then written with its client address.
    if (IsFixedProfile(GetObjectId()) && m_port == 0) {
        error = "invalid port for object-id '" + GetObjectId() + "'";
        return false;
    }
    return true;
}

std::string ccKmbHanProfile::ToString(const std::string& format) const {
    return TypeInfo() + ", id=" + GetObjectId() + ", description=" + GetDescription() +
           ", enable=" + m_enable.ToString(format) + ", ip-port=" + m_port.ToString(format) +
           ", ip4_address=" + m_address.ToString(format) + ", wanId=" + m_wanId.ToString(format);
}

bool ccKmbHanProfile::HostValidate(std::string& error) {
    // Clears any earlier text, so that what the caller finds afterwards comes from the host's
    // check.
    error.clear();
    return GetKmbProcessor()->GetProtocol()->ValidateHanSession(
        GetObjectId(), GetDescription(), kProtocol, m_enable, m_port, m_address, m_wanId, error);
}

void ccKmbHanProfile::HostStored() {
    // Passes the same values in the same order as HostValidate, so the host stores what it was
    // asked about; a new field belongs in both calls.
    GetKmbProcessor()->GetProtocol()->SetHanSession(GetObjectId(), GetDescription(), kProtocol,
                                                    m_enable, m_port, m_address, m_wanId);
}

void ccKmbHanProfile::HostRemoved() {
    GetKmbProcessor()->GetProtocol()->RemoveHanSession(GetObjectId());
}

std::string ccKmbHanProfile::RemoveRefusal() const {
    return IsFixedProfile(GetObjectId()) ? "han profile '" + GetObjectId() + "' not removable" : "";
}

ccKmbHan::ccKmbHan()
    : cKmbProfileFolder(
          sTypeName(), "han", "HAN Profile Folder",
          {kTable, "811", 0, "han", "hanProfileId", "no hanProfile in request", "han"}) {}

bool ccKmbHan::InitWithKmbProcessor(cKmbProcessor* processor) {
    if (!cKmbProfileFolder::InitWithKmbProcessor(processor)) {
        return false;
    }
    // Added on top of what the profile folder sets up, and only after that succeeded; only the
    // first handler slot is used.
    AddMethod("status", "HAN Status", KmbHandler(&ccKmbHan::MethodStatus), nullptr, nullptr);
    return true;
}

ResourceProcessed ccKmbHan::MethodStatus(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                         secureIO::ccSecurityContext* /*context*/,
                                         unsigned int /*fragmentation*/,
                                         fwk::s_map_string_string* /*query*/,
                                         fwk::s_list_iserialize* /*objects*/) {
    auto* status = new ccKmbHanStatus;
    status->AddStatus("status", "DOWN");
    auto* list = new fwk::s_list_iserialize;
    list->push_back(status);
    Answer(tid, channel, true, "", list);
    return Processed;
}

cKmbObject* ccKmbHan::AsProfile(fwk::ISerialize* object) const {
    // Gives null for an object of any other type, so a foreign payload is not taken for a HAN
    // profile.
    return dynamic_cast<ccKmbHanProfile*>(object);
}

} // namespace kmb
