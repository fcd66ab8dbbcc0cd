/*
 * Carries pairs of key and value texts as one XML element; callers fill the inherited map through
 * AddStatus before it is written. The XML form is overridden in both directions, while the byte
 * form is left to the labelled-map base.
 */
#pragma once

#include "kmb/ccKmbAdminPayload.h"

namespace kmb {

// The HAN folder's status: a map written into a new "status" child.
class ccKmbHanStatus : public ccKmbLabelledMapPayload<ccKmbHanStatus> {
public:
    static std::string sTypeName() { return "ccKmbHanStatus"; }
    static constexpr const char* kElement = "wan-status";
    static constexpr const char* kTraceId = "911";
    static constexpr const char* kMapLabel = "statusMap";

    void AddStatus(const std::string& key, const std::string& value) { m_map.SetAt(key, value); }

    using ccKmbLabelledMapPayload::Deserialize;
    using ccKmbLabelledMapPayload::Serialize;
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& error) override;
};

} // namespace kmb
