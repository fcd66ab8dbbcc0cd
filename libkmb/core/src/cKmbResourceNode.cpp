/*
 * Implements the common part of a resource node: it answers GET with the node itself, refuses
 * other verbs, and turns the node into a buffer, an XML element or text. ProcessInternal picks
 * between AnswerSelf and AnswerVerbNotSupported, and both end in Answer. The binary and XML
 * writers put out type, id and description themselves and leave the rest to SerializeFields and
 * SerializeXmlFields, so a node kind adds its own data after the common head. Reading works from
 * the binary buffer; the XML reader and Validate report "not implemented".
 */
#include "kmb/cKmbResourceNode.h"

#include "fwk/s_list_iserialize.h"
#include "fwk/s_string.h"
#include "treekit/xml.h"

namespace kmb {

cKmbResourceNode::cKmbResourceNode(const std::string& type, const std::string& id,
                                   const std::string& description)
    : cKmbObject(type, id, description) {}

ResourceProcessed cKmbResourceNode::ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                    secureIO::ccSecurityContext* /*context*/,
                                                    unsigned int /*fragmentation*/,
                                                    const std::string& verb,
                                                    fwk::s_map_string_string* /*query*/,
                                                    fwk::s_list_iserialize* /*objects*/) {
    if (verb == "GET") {
        AnswerSelf(tid, channel);
    } else {
        AnswerVerbNotSupported(tid, channel, verb);
    }
    // A refused verb counts as processed too, because the peer has already had its answer.
    return Processed;
}

bool cKmbResourceNode::GetDynamicChilds(const std::string& /*verb*/,
                                        std::vector<std::string>& /*segments*/, int /*index*/,
                                        fwk::s_map_string_string* /*query*/,
                                        const std::string& /*method*/,
                                        fwk::s_list_iserialize* /*objects*/,
                                        fwk::cMap<std::string, cKmbObject*>& /*children*/,
                                        std::string& error) {
    // Adding no children is a success, so a stale error text from the caller must not survive it.
    error.clear();
    return true;
}

bool cKmbResourceNode::Validate(std::string& error) {
    error = "not implemented";
    return false;
}

void cKmbResourceNode::AnswerSelf(const fwk::s_uuid& tid, fwk::cChannel* channel) {
    // The list gets a reference of its own, so giving up the list does not use up the one that
    // keeps this node alive.
    AddRef();
    auto* list = new fwk::s_list_iserialize;
    list->push_back(this);
    Answer(tid, channel, true, "", list);
}

void cKmbResourceNode::AnswerVerbNotSupported(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                              const std::string& verb) {
    Answer(tid, channel, false, "verb " + verb + " not supported", nullptr);
}

bool cKmbResourceNode::Serialize(fwk::cSerializeBuffer& buffer) const {
    // The order version, type, id, description, fields is the stream format. Deserialize reads in
    // the same order, so a change here needs the same change there.
    return SerializeVersion(buffer) && fwk::s_string(GetObjectType()).Serialize(buffer) &&
           fwk::s_string(GetObjectId()).Serialize(buffer) &&
           fwk::s_string(GetDescription()).Serialize(buffer) && SerializeFields(buffer);
}

bool cKmbResourceNode::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, Version())) {
        TraceInvalidVersion(VersionTraceId(), VersionTraceName(), version);
        return false;
    }
    fwk::s_string type;
    fwk::s_string id;
    fwk::s_string description;
    // The head is read into locals and set only after DeserializeFields has succeeded too, so a
    // short buffer leaves the old type, id and description in place.
    if (!type.Deserialize(buffer) || !id.Deserialize(buffer) || !description.Deserialize(buffer) ||
        !DeserializeFields(buffer)) {
        return false;
    }
    SetObjectType(type);
    SetObjectId(id);
    SetDescription(description);
    return true;
}

bool cKmbResourceNode::Serialize(xmlNode*& node, const char* name) const {
    if (!BeginElement(node, name, DefaultElement())) {
        return false;
    }
    xml::xmlNodeAddAttr(node, "id", GetObjectId());
    SerializeXmlHead(node);
    xml::xmlNodeAddChild(node, "description", GetDescription());
    return SerializeXmlFields(node);
}

bool cKmbResourceNode::Deserialize(xmlNode*& /*node*/, std::string& error) {
    error = "not implemented";
    return false;
}

std::string cKmbResourceNode::ToString(const std::string& format) const {
    // "SI" gives one key=value pair per line, parted by CRLF; any other format gives a single line
    // that starts with the type info.
    if (format == "SI") {
        return "type=" + GetObjectType() + "\r\nid=" + GetObjectId() +
               "\r\ndescription=" + GetDescription();
    }
    return TypeInfo() + ", type=" + GetObjectType() + ", id=" + GetObjectId() +
           ", description=" + GetDescription();
}

} // namespace kmb
