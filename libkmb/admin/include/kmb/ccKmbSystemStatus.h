#pragma once

#include "kmb/ccKmbAdminPayload.h"

namespace kmb {

namespace adminform {
// Writes the map into the node's "status" child, appended only when the node has
// none yet, so several status payloads written into one node share one child.
bool WriteSharedStatus(xmlNode* node, const fwk::s_map_string_string& map);
} // namespace adminform

// A status map written into a shared "status" child.
template <typename Derived> class ccKmbStatusPayload : public ccKmbLabelledMapPayload<Derived> {
public:
    static constexpr const char* kElement = "system-status";
    static constexpr const char* kTraceId = "908";
    static constexpr const char* kMapLabel = "statusMap";

    // Enters the entry, replacing the value of an existing key.
    void AddStatus(const std::string& key, const std::string& value) {
        this->m_map.SetAt(key, value);
    }
    using ccKmbLabelledMapPayload<Derived>::Serialize;
    bool Serialize(xmlNode*& node, const char* name) const override {
        return this->NameElement(node, name) && adminform::WriteSharedStatus(node, this->m_map);
    }
};

// The system status: the answer of the system folder's method "status".
class ccKmbSystemStatus : public ccKmbStatusPayload<ccKmbSystemStatus> {
public:
    static std::string sTypeName() { return "ccKmbSystemStatus"; }
};

// The same map under another class, offered but made by no node.
class ccKmbClsStatus : public ccKmbStatusPayload<ccKmbClsStatus> {
public:
    static std::string sTypeName() { return "ccKmbClsStatus"; }
};

} // namespace kmb
