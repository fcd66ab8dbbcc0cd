/*
 * Wraps the relay configuration that the server returns for a configuration request, with a
 * version written ahead of it so that the reader can refuse a layout it does not know.
 */
#include "switchio/ccRelaisConfigResponse.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"

namespace switchIO {

fwk::RegisterObject<ccRelaisConfigResponse> r_ccRelaisConfigResponse;

bool ccRelaisConfigResponse::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_config.Serialize(buffer);
}

bool ccRelaisConfigResponse::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, Version())) {
        FWK_TRACE("SWITCHIO", "103", 1,
                  "ccRelaisConfigResponse::Deserialize invalid version " +
                      std::to_string(version & 0xFF),
                  "");
        return false;
    }
    // The result of the nested read is the result of the whole, so a configuration that fails to
    // read makes the response fail too.
    return m_config.Deserialize(buffer);
}

std::string ccRelaisConfigResponse::ToString(const std::string& format) const {
    const std::string head = format == "SI" ? "ccRelaisConfigResponse:"
                                            : "typeinfo=" + fwk::cObjectFactory::ToString(this, "");
    return head + " " + m_config.ToString(format);
}

} // namespace switchIO
