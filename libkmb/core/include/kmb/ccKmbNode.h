/*
 * Declares a tree node that is a serializable payload and a resource object at once, so the node
 * itself can travel in the object list of an answer. It takes both bases directly instead of going
 * through cKmbResourceNode, and declares no fields of its own: its state lives in the bases.
 */
#pragma once

#include "fwk/ISerialize.h"
#include "kmb/cKmbObject.h"

#include <string>

namespace kmb {

// A plain named node: the root of the tree. A GET answers with the node itself.
class ccKmbNode : public fwk::ISerialize, public cKmbObject {
public:
    ccKmbNode();
    ccKmbNode(const std::string& id, const std::string& description);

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
    bool Validate(std::string& error) override;

    // Static so the name can be had without an object; TypeName() returns the same text through a
    // base pointer.
    static std::string sTypeName() { return "ccKmbNode"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    // Declaring these two byte forms hides every other overload of the same name in the base; the
    // using declarations above keep the XML forms callable on a ccKmbNode.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;
};

} // namespace kmb
