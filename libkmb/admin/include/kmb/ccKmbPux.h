#pragma once

#include "kmb/cKmbResourceNode.h"

#include "fwk/s_string.h"

namespace kmb {

// A fixed node of the upper tree: no methods, no children made per request, one
// text attribute written before "description" (`child` in XML, `label` in text). A
// GET answers the node; an empty attribute is first filled with the host's device id.
class cKmbFixedNode : public cKmbResourceNode {
public:
    cKmbFixedNode(const std::string& type, const std::string& id, const std::string& description,
                  const char* child, const char* label, const std::string& attribute);

    const std::string& GetAttribute() const { return m_attribute.str(); }
    ResourceProcessed ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, const std::string& verb,
                                      fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects) override;
    std::string ToString(const std::string& format) const override;

protected:
    bool SerializeFields(fwk::cSerializeBuffer& buffer) const override;
    bool DeserializeFields(fwk::cSerializeBuffer& buffer) override;
    void SerializeXmlHead(xmlNode* node) const override;

private:
    const char* m_child;
    const char* m_label;
    fwk::s_string m_attribute;
};

// The device node "pux".
class ccKmbPux : public cKmbFixedNode {
public:
    ccKmbPux();
    static std::string sTypeName() { return "ccKmbPux"; }
    std::string TypeName() const override { return sTypeName(); }

protected:
    const char* DefaultElement() const override { return "pux"; }
    const char* VersionTraceId() const override { return "906"; }
    std::string VersionTraceName() const override { return "ccdmPux"; }
};

// The protocol selector "kmb", which holds every folder a HAN peer reaches; its
// attribute is fixed.
class ccKmbKmb : public cKmbFixedNode {
public:
    ccKmbKmb();
    static std::string sTypeName() { return "ccKmbKmb"; }
    std::string TypeName() const override { return sTypeName(); }
    ResourceProcessed ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, const std::string& verb,
                                      fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects) override;

protected:
    const char* DefaultElement() const override { return "kmb"; }
    const char* VersionTraceId() const override { return "901"; }
};

// The gateway node: registered so its byte form can be read, not part of the tree.
class ccKmbSmgw : public cKmbFixedNode {
public:
    ccKmbSmgw();
    static std::string sTypeName() { return "ccKmbSmgw"; }
    std::string TypeName() const override { return sTypeName(); }

protected:
    const char* DefaultElement() const override { return "omvu"; }
    const char* VersionTraceId() const override { return "906"; }
    std::string VersionTraceName() const override { return "ccdmSmgw"; }
};

} // namespace kmb
