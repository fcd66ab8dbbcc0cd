#pragma once

#include "fwk/s_bool.h"
#include "fwk/s_map_string_string.h"
#include "kmb/cKmbPayload.h"

namespace kmb {

// The magnetic sensor's reading as the relay manager gave it: the named values and
// whether a magnetic manipulation was seen. An answer only: it has no XML reader.
class ccKmbMagSensor : public cKmbPayload {
public:
    static std::string sTypeName() { return "ccKmbMagSensor"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;

    void SetValues(const fwk::s_map_string_string& values, bool fuse);
    const fwk::s_map_string_string& GetValues() const { return m_values; }
    bool GetFuseTripped() const { return m_fusetripped; }

private:
    fwk::s_map_string_string m_values;
    fwk::s_bool m_fusetripped;
};

} // namespace kmb
