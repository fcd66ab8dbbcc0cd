/*
 * Carries the magnetic sensor's readings, as a map of display texts, together with m_fuse between
 * relay manager and client. GetMagneticValuesFromSensor fills the map on the side that has the
 * sensor; Serialize and Deserialize then move the map and m_fuse in that fixed order, after a
 * version.
 */
#include "switchio/ccMagneticSensorStatusResponse.h"

#include "board/board.h"
#include "fwk/cHelper.h"
#include "fwk/cTracepoint.h"

namespace switchIO {

fwk::RegisterObject<ccMagneticSensorStatusResponse> r_ccMagneticSensorStatusResponse;

namespace {
// The sensor's status when it gives no reading at all.
constexpr int kNoSensor = -1;
} // namespace

// Sets the same four keys whether or not there is a reading, so a consumer can rely on them: bx of
// 42 becomes "42 uT", a missing sensor gives "--".
void ccMagneticSensorStatusResponse::GetMagneticValuesFromSensor() {
    int bx = 0;
    int by = 0;
    int bz = 0;
    int temperature = 0;
    int status = 0;
    board::GetMagSensorValues(bx, by, bz, temperature, status);
    if (status == kNoSensor) {
        for (const char* key : {"bx", "by", "bz", "temp"}) {
            m_values.SetAt(std::string(key), std::string("--"));
        }
        return;
    }
    m_values.SetAt(std::string("bx"), fwk::FormatString("%d uT", bx));
    m_values.SetAt(std::string("by"), fwk::FormatString("%d uT", by));
    m_values.SetAt(std::string("bz"), fwk::FormatString("%d uT", bz));
    m_values.SetAt(std::string("temp"), fwk::FormatString("%d Grad", temperature));
}

bool ccMagneticSensorStatusResponse::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    // The result is held back so that m_fuse is written even if the map fails; success needs both.
    const bool valuesWritten = m_values.Serialize(buffer);
    if (!m_fuse.Serialize(buffer)) {
        return false;
    }
    return valuesWritten;
}

bool ccMagneticSensorStatusResponse::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, Version())) {
        FWK_TRACE("KMBOBJECT", "903", 1,
                  "ccMagneticSensorStatusResponse::Deserialize invalid version " +
                      std::to_string(version & 0xFF),
                  "");
        return true;
    }
    const bool valuesRead = m_values.Deserialize(buffer);
    if (!m_fuse.Deserialize(buffer)) {
        return false;
    }
    return valuesRead;
}

// The printed type is ccKmbMagSensor, not the class name, which matters when searching traces.
std::string ccMagneticSensorStatusResponse::ToString(const std::string& format) const {
    if (format == "SI") {
        return "type=ccKmbMagSensor\r\nmap=" + m_values.ToString("SI") + m_fuse.ToString("SI") +
               "\r\n";
    }
    return "type=ccKmbMagSensor map=" + m_values.ToString(format) + m_fuse.ToString(format);
}

} // namespace switchIO
