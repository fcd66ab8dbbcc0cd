/*
 * Provides small nodes that each expose one text attribute to a peer and accept GET alone. The
 * shared base class stores the attribute, writes it under a configurable element name and, while
 * it is empty, asks the host protocol for the device id before answering. The derived classes
 * mainly supply names and a starting value; the protocol selector also replaces the request
 * handling.
 */
#include "kmb/ccKmbPux.h"

#include "kmb/cKmbProcessor.h"
#include "treekit/xml.h"

namespace kmb {

cKmbFixedNode::cKmbFixedNode(const std::string& type, const std::string& id,
                             const std::string& description, const char* child, const char* label,
                             const std::string& attribute)
    : cKmbResourceNode(type, id, description), m_child(child), m_label(label),
      m_attribute(attribute) {}

std::string cKmbFixedNode::ToString(const std::string& format) const {
    return cKmbResourceNode::ToString(format) + (format == "SI" ? "\r\n" : ", ") + m_label + "=" +
           m_attribute.str();
}

bool cKmbFixedNode::SerializeFields(fwk::cSerializeBuffer& buffer) const {
    return m_attribute.Serialize(buffer);
}

bool cKmbFixedNode::DeserializeFields(fwk::cSerializeBuffer& buffer) {
    return m_attribute.Deserialize(buffer);
}

// The element name comes from the constructor, so derived nodes need no XML code of their own.
void cKmbFixedNode::SerializeXmlHead(xmlNode* node) const {
    xml::xmlNodeAddChild(node, m_child, m_attribute.str());
}

ResourceProcessed cKmbFixedNode::ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                 secureIO::ccSecurityContext* /*context*/,
                                                 unsigned int /*fragmentation*/,
                                                 const std::string& verb,
                                                 fwk::s_map_string_string* /*query*/,
                                                 fwk::s_list_iserialize* /*objects*/) {
    if (verb != "GET") {
        AnswerVerbNotSupported(tid, channel, verb);
        return Processed;
    }
    // Asked until the host knows the device id; kept from then on.
    if (m_attribute.str().empty() && GetKmbProcessor() != nullptr) {
        m_attribute = GetKmbProcessor()->GetProtocol()->GetDeviceId();
    }
    // An attribute that is still empty, for example because there is no processor, is answered as
    // it is; the request does not fail.
    AnswerSelf(tid, channel);
    return Processed;
}

ccKmbPux::ccKmbPux() : cKmbFixedNode(sTypeName(), "pux", "PUX PoC", "pux-id", "pux-id", "") {}

ccKmbKmb::ccKmbKmb()
    : cKmbFixedNode(sTypeName(), "kmb", "KMB Protocol Selector", "protocol", "protocol", "2.1") {}

// Leaves out the device id lookup of the base class, because this attribute holds a protocol
// version. A device id must not take its place, even if the value is ever empty.
ResourceProcessed ccKmbKmb::ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                            secureIO::ccSecurityContext* /*context*/,
                                            unsigned int /*fragmentation*/, const std::string& verb,
                                            fwk::s_map_string_string* /*query*/,
                                            fwk::s_list_iserialize* /*objects*/) {
    if (verb == "GET") {
        AnswerSelf(tid, channel);
    } else {
        Answer(tid, channel, false, "method " + verb + " not supported", nullptr);
    }
    return Processed;
}

// The XML element is called omvu-id while the text output shows smgw-id, so the two names have to
// be changed separately.
ccKmbSmgw::ccKmbSmgw() : cKmbFixedNode(sTypeName(), "smgw", "SMGW PoC", "omvu-id", "smgw-id", "") {}

} // namespace kmb
