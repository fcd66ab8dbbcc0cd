#pragma once

#include "kmb/ccKmbAdminPayload.h"

namespace kmb {

// A configuration name and value: the answer of the system folder's method "config".
class ccKmbSystemConfig : public ccKmbConfigPayload<ccKmbSystemConfig> {
public:
    using ccKmbConfigPayload::ccKmbConfigPayload;
    static std::string sTypeName() { return "ccKmbSystemConfig"; }
    static constexpr const char* kElement = "system-config";
    static constexpr const char* kTraceId = "909";
};

// The same pair under another class, offered but made by no node.
class ccKmbClsConfig : public ccKmbConfigPayload<ccKmbClsConfig> {
public:
    using ccKmbConfigPayload::ccKmbConfigPayload;
    static std::string sTypeName() { return "ccKmbClsConfig"; }
    static constexpr const char* kElement = "system-config";
    static constexpr const char* kTraceId = "909";
};

} // namespace kmb
