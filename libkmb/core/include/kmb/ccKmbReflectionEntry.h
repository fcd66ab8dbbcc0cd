#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_string.h"

#include <string>

namespace kmb {

// One entry of a listing: a method (type "method") or a child node.
class ccKmbReflectionEntry : public fwk::ISerialize {
public:
    ccKmbReflectionEntry() = default;
    ccKmbReflectionEntry(const std::string& type, const std::string& id,
                         const std::string& description)
        : m_type(type), m_id(id), m_description(description) {}

    std::string GetObjectType() const { return m_type; }
    std::string GetObjectId() const { return m_id; }
    std::string GetDescription() const { return m_description; }

    static std::string sTypeName() { return "ccKmbReflectionEntry"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // Element "reflection" (or `name`) with the attribute id and the children type
    // and description.
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_type;
    fwk::s_string m_id;
    fwk::s_string m_description;
};

} // namespace kmb
