#pragma once

#include "kmb/ccKmbAdminPayload.h"

namespace kmb {

// The update status the host reports: one child per entry, named by its key.
class ccKmbUpdateStatus : public ccKmbLabelledMapPayload<ccKmbUpdateStatus> {
public:
    ccKmbUpdateStatus() = default;
    // Copies every entry; none for a null map.
    explicit ccKmbUpdateStatus(const fwk::s_map_string_string* map);

    static std::string sTypeName() { return "ccKmbUpdateStatus"; }
    static constexpr const char* kElement = "update-status";
    static constexpr const char* kTraceId = "911";
    static constexpr const char* kMapLabel = "map";

    using ccKmbLabelledMapPayload::Serialize;
    bool Serialize(xmlNode*& node, const char* name) const override;
};

} // namespace kmb
