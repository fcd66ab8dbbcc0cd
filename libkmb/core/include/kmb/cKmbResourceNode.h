#pragma once

#include "kmb/cKmbObject.h"
#include "kmb/cKmbPayload.h"

#include <string>

namespace kmb {

// The shape every resource node shares: the payload part first (reference count,
// byte, XML and text forms), the tree part second. As it stands it is a fixed node
// or a folder: a GET answers the node itself, other verbs are refused, there are no
// children made per request and nothing to validate. A class names its element and
// its bad-version trace id and adds its own fields through the hooks below.
class cKmbResourceNode : public cKmbPayload, public cKmbObject {
public:
    cKmbResourceNode(const std::string& type, const std::string& id,
                     const std::string& description);

    ResourceProcessed ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, const std::string& verb,
                                      fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects) override;
    bool GetDynamicChilds(const std::string& verb, std::vector<std::string>& segments, int index,
                          fwk::s_map_string_string* query, const std::string& method,
                          fwk::s_list_iserialize* objects,
                          fwk::cMap<std::string, cKmbObject*>& children,
                          std::string& error) override;
    // "not implemented": fixed nodes and folders hold nothing to check.
    bool Validate(std::string& error) override;

    int Version() const override { return 1; }
    // Version header, object type, object id, description, then the own fields. The
    // reader takes type, id and description only when every field was read.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // The element (or `name`) with its version mark, the attribute "id", the head
    // children, "description", then the own children.
    bool Serialize(xmlNode*& node, const char* name) const override;
    // "not implemented": only profiles are read from XML.
    bool Deserialize(xmlNode*& node, std::string& error) override;
    // "SI": type, id and description on three lines; else the long form.
    std::string ToString(const std::string& format) const override;

protected:
    // Answers the request with the node itself (one more reference for the list).
    void AnswerSelf(const fwk::s_uuid& tid, fwk::cChannel* channel);
    // The failure "verb <verb> not supported".
    void AnswerVerbNotSupported(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                const std::string& verb);

    // The element name when the writer is given none.
    virtual const char* DefaultElement() const = 0;
    // The trace id of a byte form of another version.
    virtual const char* VersionTraceId() const = 0;
    // The name in that trace; the type name unless the class traces another.
    virtual std::string VersionTraceName() const { return TypeName(); }
    // The own fields, in declaration order.
    virtual bool SerializeFields(fwk::cSerializeBuffer& /*buffer*/) const { return true; }
    virtual bool DeserializeFields(fwk::cSerializeBuffer& /*buffer*/) { return true; }
    // Children written before "description" (a fixed node's attribute) and after it.
    virtual void SerializeXmlHead(xmlNode* /*node*/) const {}
    virtual bool SerializeXmlFields(xmlNode* /*node*/) const { return true; }
};

} // namespace kmb
