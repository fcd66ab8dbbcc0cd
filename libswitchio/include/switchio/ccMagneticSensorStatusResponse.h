#pragma once

#include "fwk/ISerialize.h"
#include "fwk/RegisterObject.h"
#include "fwk/s_bool.h"
#include "fwk/s_map_string_string.h"

#include <string>

namespace switchIO {

// Payload of "SWITCHYARD::ON-MAG-SENSOR-RES": the magnetic sensor's reading as texts
// under "bx", "by", "bz" and "temp", and whether a magnetic manipulation was seen.
class ccMagneticSensorStatusResponse : public fwk::ISerialize {
public:
    ccMagneticSensorStatusResponse() = default;
    ~ccMagneticSensorStatusResponse() override = default;

    static std::string sTypeName() { return "ccMagneticSensorStatusResponse"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // A message of another version reads as true and leaves values and flag alone.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    const fwk::s_map_string_string& GetValues() const { return m_values; }
    bool GetFuse() const { return m_fuse; }
    void SetFuseTripped(bool tripped) { m_fuse = tripped; }
    // Reads the sensor into the values: "--" each without a sensor, else the axes
    // in "uT" and the temperature in "Grad".
    void GetMagneticValuesFromSensor();

private:
    fwk::s_map_string_string m_values;
    fwk::s_bool m_fuse{false};
};

extern fwk::RegisterObject<ccMagneticSensorStatusResponse> r_ccMagneticSensorStatusResponse;

} // namespace switchIO
