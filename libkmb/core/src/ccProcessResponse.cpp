/*
 * Holds the answer to a request: success, a reason, a mark that more data is available, and an
 * optional list of objects. The buffer form is written and read in the same order, with the object
 * list last behind its own flag.
 */
#include "kmb/ccProcessResponse.h"

#include "AttachedPart.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"

namespace kmb {

// The reference to objects passes to the response, which releases it in the destructor; a caller
// that wants to keep the list needs its own. Null means no objects.
ccProcessResponse::ccProcessResponse(bool success, const std::string& reason,
                                     fwk::s_list_iserialize* objects, bool moreDataAvailable)
    : m_success(success), m_reason(reason), m_moreDataAvailable(moreDataAvailable),
      m_objects(objects) {}

ccProcessResponse::~ccProcessResponse() {
    if (m_objects != nullptr) {
        m_objects->Release();
    }
}

// A part that could not be written is reported, as for the request.
bool ccProcessResponse::Serialize(fwk::cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && m_success.Serialize(buffer) && m_reason.Serialize(buffer) &&
           m_moreDataAvailable.Serialize(buffer) && SerializeAttached(buffer, m_objects);
}

bool ccProcessResponse::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, 1)) {
        FWK_TRACE(
            "SYSK", "084", 1,
            "ccProcessResponse::Deserialize invalid version " + std::to_string(version & 0xFF), "");
        return false;
    }
    fwk::s_bool hasObjects;
    // All four values are mandatory, the object flag included: unlike the request's query flag, it
    // may not be left off the end.
    if (!m_success.Deserialize(buffer) || !m_reason.Deserialize(buffer) ||
        !m_moreDataAvailable.Deserialize(buffer) || !hasObjects.Deserialize(buffer)) {
        return false;
    }
    return DeserializeAttached(buffer, hasObjects, m_objects);
}

std::string ccProcessResponse::ToString(const std::string& format) const {
    // The objects are rendered in the same format as the response, and a missing list reads "none"
    // in both layouts.
    const std::string objects = m_objects != nullptr ? m_objects->ToString(format) : "none";
    if (format == "SI") {
        return "success=" + m_success.ToString("") + "\r\nreason=" + m_reason.str() +
               "\r\nmoreDataAvailable=" + m_moreDataAvailable.ToString("") +
               "\r\nobjects=" + objects;
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") +
           ", success=" + m_success.ToString("") + ", reason=" + m_reason.str() +
           ", moreDataAvailable=" + m_moreDataAvailable.ToString("") + ", objects=" + objects;
}

} // namespace kmb
