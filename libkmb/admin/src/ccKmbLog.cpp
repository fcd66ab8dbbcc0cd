/*
 * Keeps the count setting of a log as a profile that can be stored as bytes, exchanged as XML, and
 * checked by and handed to the host protocol. A read request opens a host transaction and leaves
 * it open; the entries come back through OnQueryLogResponse, which closes it under the same tid. A
 * clear request needs no transaction and is answered at once. The folder class picks out the
 * profiles of this type from generic serialized objects.
 */
#include "kmb/ccKmbLog.h"

#include "kmb/cKmbProcessor.h"

#include "fwk/cHelper.h"
#include "fwk/s_list_iserialize.h"
#include "treekit/xml.h"

namespace kmb {

namespace {
const char* const kTable = "logprofiles";
} // namespace

ccKmbLogProfile::ccKmbLogProfile() : ccKmbLogProfile("generic-logProfile") {}

ccKmbLogProfile::ccKmbLogProfile(const std::string& id)
    : cKmbProfile(sTypeName(), id, "generic LOG Profile", kTable, "logProfile") {}

bool ccKmbLogProfile::InitWithKmbProcessor(cKmbProcessor* processor) {
    if (!cKmbProfile::InitWithKmbProcessor(processor)) {
        return false;
    }
    // The base class has to accept the processor first, since the handlers registered here reach
    // the host through it.
    AddMethod("read", "log read", KmbHandler(&ccKmbLogProfile::MethodRead), nullptr, nullptr);
    // The calibration log is kept whatever a peer asks.
    if (GetObjectId() != "calibration") {
        AddMethod("clear", "log clear", KmbHandler(&ccKmbLogProfile::MethodClear), nullptr,
                  nullptr);
    }
    return true;
}

bool ccKmbLogProfile::SerializeFields(fwk::cSerializeBuffer& buffer) const {
    return m_maxCount.Serialize(buffer);
}

bool ccKmbLogProfile::DeserializeFields(fwk::cSerializeBuffer& buffer) {
    return m_maxCount.Deserialize(buffer);
}

bool ccKmbLogProfile::SerializeXmlFields(xmlNode* node) const {
    xml::xmlNodeAddChild(node, "count", m_maxCount.ToString(""));
    return true;
}

bool ccKmbLogProfile::Deserialize(xmlNode*& node, std::string& error) {
    if (node == nullptr) {
        return false;
    }
    const int version = DeserializeVersion(node);
    if (!IsVersion(version, 1)) {
        // The message shows just the low byte of the version, so a value of 0x0102 would be
        // reported as 2.
        error = "ccKmbLogProfile invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    std::string id;
    if (!xml::xmlAttrGetContentByName(node, id, "id")) {
        return false;
    }
    // The id is set before the children are read, so an invalid count leaves the object with its
    // new id but its old description.
    SetObjectId(id);
    std::string description;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "count")) {
            unsigned int count = 0;
            // The text is parsed into a wider type and compared before it is narrowed: 65535 is
            // accepted, while 65536 is refused instead of wrapping to 0 in the cast below.
            if (!fwk::cHelper::StringToNum(text, count) || count > 65535) {
                error = "invalid count '" + text + "'";
                return false;
            }
            m_maxCount = static_cast<unsigned short>(count);
        } else if (xml::xmlNodeGetContentByName(child, text, "description")) {
            description = text;
        }
    }
    // A missing description element clears the earlier text, because the local string starts
    // empty. A missing count element keeps the earlier value.
    SetDescription(description);
    return Validate(error);
}

bool ccKmbLogProfile::Validate(std::string& /*error*/) {
    return true;
}

std::string ccKmbLogProfile::ToString(const std::string& format) const {
    return "id=" + GetObjectId() + ", description=" + GetDescription() +
           ", count=" + m_maxCount.ToString(format);
}

bool ccKmbLogProfile::HostValidate(std::string& error) {
    error.clear();
    return GetKmbProcessor()->GetProtocol()->ValidateLogProfile(GetObjectId(), m_maxCount, error);
}

void ccKmbLogProfile::HostStored() {
    GetKmbProcessor()->GetProtocol()->SetLogProfile(GetObjectId(), m_maxCount);
}

std::string ccKmbLogProfile::RemoveRefusal() const {
    return "log profile '" + GetObjectId() + "' not removable";
}

ResourceProcessed ccKmbLogProfile::MethodRead(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                              secureIO::ccSecurityContext* context,
                                              unsigned int /*fragmentation*/,
                                              fwk::s_map_string_string* query,
                                              fwk::s_list_iserialize* /*objects*/) {
    if (!OpenHostTransaction("logprofile-read", "read", tid, channel)) {
        return NotProcessed;
    }
    GetKmbProcessor()->GetProtocol()->QueryLog(tid, context, GetObjectId(), query);
    return Processed;
}

ResourceProcessed ccKmbLogProfile::MethodClear(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext* context,
                                               unsigned int /*fragmentation*/,
                                               fwk::s_map_string_string* /*query*/,
                                               fwk::s_list_iserialize* /*objects*/) {
    std::string error;
    // ClearLog returns its result directly, so the answer can be sent here and carries no objects.
    const bool cleared =
        GetKmbProcessor()->GetProtocol()->ClearLog(tid, context, GetObjectId(), error);
    Answer(tid, channel, cleared, error, nullptr);
    return Processed;
}

void ccKmbLogProfile::OnQueryLogResponse(const fwk::s_uuid& tid, const std::string& /*id*/,
                                         bool success, const std::string& error,
                                         fwk::s_list_iserialize* entries) {
    if (entries != nullptr) {
        // The list is passed on with a reference of its own, so the caller keeps the one it holds.
        // A response may also come without a list.
        entries->AddRef();
    }
    CloseHostTransaction(tid, success, error, entries);
}

ccKmbLog::ccKmbLog()
    : cKmbProfileFolder(sTypeName(), "log", "Log Profile Folder",
                        {kTable, "911", 0, "log", "logProfileId", "no Object in request", "log"}) {}

cKmbObject* ccKmbLog::AsProfile(fwk::ISerialize* object) const {
    // The cast yields null for an object of another type, which tells the folder that it is not a
    // log profile.
    return dynamic_cast<ccKmbLogProfile*>(object);
}

} // namespace kmb
