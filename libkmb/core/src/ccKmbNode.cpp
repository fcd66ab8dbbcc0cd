/*
 * Provides a plain node that has no more than a type, an id and a description. A GET is answered
 * with the node itself in a list, and other verbs with a failure. The binary form is written and
 * read in the same order, and ToString gives the same three values as text.
 */
#include "kmb/ccKmbNode.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_string.h"

namespace kmb {

// The blank form has its type but no id or description; Deserialize can fill them in, and replaces
// the type with the one from the buffer.
ccKmbNode::ccKmbNode() : cKmbObject(sTypeName(), "", "") {}

ccKmbNode::ccKmbNode(const std::string& id, const std::string& description)
    : cKmbObject(sTypeName(), id, description) {}

ResourceProcessed ccKmbNode::ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                             secureIO::ccSecurityContext* /*context*/,
                                             unsigned int /*fragmentation*/,
                                             const std::string& verb,
                                             fwk::s_map_string_string* /*query*/,
                                             fwk::s_list_iserialize* /*objects*/) {
    if (verb != "GET") {
        Answer(tid, channel, false, "verb " + verb + " not supported", nullptr);
        // The failure answer is complete, so the request is still reported as processed.
        return Processed;
    }
    // The list that goes to Answer holds this node, so it gets a reference of its own; the one
    // held by the node's owner stays untouched.
    AddRef();
    auto* list = new fwk::s_list_iserialize;
    list->push_back(this);
    Answer(tid, channel, true, "", list);
    return Processed;
}

bool ccKmbNode::GetDynamicChilds(const std::string& /*verb*/,
                                 std::vector<std::string>& /*segments*/, int /*index*/,
                                 fwk::s_map_string_string* /*query*/, const std::string& /*method*/,
                                 fwk::s_list_iserialize* /*objects*/,
                                 fwk::cMap<std::string, cKmbObject*>& /*children*/,
                                 std::string& error) {
    // This node has no children to offer, which is a success with an empty error and not a failed
    // lookup.
    error.clear();
    return true;
}

bool ccKmbNode::Validate(std::string& error) {
    error = "not implemented";
    return false;
}

bool ccKmbNode::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return fwk::s_string(GetObjectType()).Serialize(buffer) &&
           fwk::s_string(GetObjectId()).Serialize(buffer) &&
           fwk::s_string(GetDescription()).Serialize(buffer);
}

bool ccKmbNode::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    // Only version 1 is read. Any other is refused before the fields are touched, as their layout
    // could differ.
    if (!IsVersion(version, 1)) {
        FWK_TRACE("KMB", "904", 1,
                  "kmbNode: Deserialize invalid version " + std::to_string(version & 0xFF), "");
        return false;
    }
    fwk::s_string type;
    fwk::s_string id;
    fwk::s_string description;
    // All three strings must arrive before any is set, so a truncated buffer does not leave a
    // half-changed node.
    if (!type.Deserialize(buffer) || !id.Deserialize(buffer) || !description.Deserialize(buffer)) {
        return false;
    }
    SetObjectType(type);
    SetObjectId(id);
    SetDescription(description);
    return true;
}

std::string ccKmbNode::ToString(const std::string& format) const {
    if (format == "SI") {
        return "type=" + GetObjectType() + "\r\nid=" + GetObjectId() +
               "\r\ndescription=" + GetDescription();
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + " type=" + GetObjectType() +
           ", id=" + GetObjectId() + ", description=" + GetDescription();
}

} // namespace kmb
