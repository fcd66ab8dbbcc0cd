#pragma once

#include "kmb/ccKmbAdminPayload.h"

namespace kmb {

// The device time: the map entries "utc" and "local" (and "user" and "pass", empty
// when the clock is read). The element "time" holds "utc" and "local".
class ccKmbSystemTime : public ccKmbMapPayload<ccKmbSystemTime> {
public:
    static std::string sTypeName() { return "ccKmbSystemTime"; }
    static constexpr const char* kElement = "time";
    static constexpr const char* kTraceId = "911";

    // Reads the device clock into the map.
    void Now();
    // The local time with "T" replaced by a blank; empty without one. Always true.
    bool GetLocalTimeAsString(std::string& out) const;

    using ccKmbMapPayload::Deserialize;
    using ccKmbMapPayload::Serialize;
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    // Never shows "pass".
    std::string ToString(const std::string& format) const override;

private:
    std::string Value(const char* key) const;
};

} // namespace kmb
