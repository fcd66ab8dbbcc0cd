/*
 * Carries relay statuses as bytes in the order version, count, then each status in list order.
 * Reading follows the same order and adds to the statuses already held, so a failed read can leave
 * those read before the failure. The registration object enters the type with the object factory.
 */
#include "switchio/ccRelaisSwitchStatusResponse.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"

namespace switchIO {

fwk::RegisterObject<ccRelaisSwitchStatusResponse> r_ccRelaisSwitchStatusResponse;

// On false the buffer can already hold the version, the count and earlier statuses.
bool ccRelaisSwitchStatusResponse::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    if (!fwk::s_basic_int<int>(GetRelayStatusCount()).Serialize(buffer)) {
        return false;
    }
    for (const RelayStatus& status : m_statuses) {
        if (!status.Serialize(buffer)) {
            return false;
        }
    }
    return true;
}

bool ccRelaisSwitchStatusResponse::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, Version())) {
        // The trace shows only the low byte of the mark, so 258 appears as 2.
        FWK_TRACE("SWITCHIO", "103", 1,
                  "ccRelaisSwitchStatusResponse::Deserialize invalid version " +
                      std::to_string(version & 0xFF),
                  "");
        return false;
    }
    fwk::s_basic_int<int> count;
    if (!count.Deserialize(buffer)) {
        return false;
    }
    // One status at a time: a count larger than the bytes present ends at the first
    // status that cannot be read.
    for (int i = 0; i < count; ++i) {
        RelayStatus status;
        if (!status.Deserialize(buffer)) {
            return false;
        }
        m_statuses.push_back(status);
    }
    return true;
}

std::string ccRelaisSwitchStatusResponse::ToString(const std::string& format) const {
    std::string text = format == "SI" ? "ccRelaisSwitchStatusResponse:"
                                      : "typeinfo=" + fwk::cObjectFactory::ToString(this, "");
    for (const RelayStatus& status : m_statuses) {
        text += " " + status.ToString(format);
    }
    return text;
}

} // namespace switchIO
