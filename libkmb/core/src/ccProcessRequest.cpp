/*
 * Holds one request as it travels in a buffer: verb, resource, query parameters, objects,
 * fragmentation, profile id and source. Serialize and Deserialize must agree on the order of the
 * parts, and the reader also accepts shorter buffers that end after the objects or after the
 * query. ToString shows the request for reading and masks query values that are not known to be
 * harmless.
 */
#include "kmb/ccProcessRequest.h"

#include "AttachedPart.h"

#include "fwk/cHelper.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_bool.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"

namespace kmb {

// Takes over the caller's references to both pointers: none is added here, and the destructor
// releases them. Either may be null.
ccProcessRequest::ccProcessRequest(const std::string& verb, const std::string& resource,
                                   fwk::s_map_string_string* queryParams,
                                   fwk::s_list_iserialize* objects, unsigned int fragmentation)
    : m_verb(verb), m_resource(resource), m_fragmentation(fragmentation), m_objects(objects),
      m_queryParams(queryParams) {}

ccProcessRequest::~ccProcessRequest() {
    if (m_objects != nullptr) {
        m_objects->Release();
    }
    if (m_queryParams != nullptr) {
        m_queryParams->Release();
    }
}

// Every part is written, and a part that could not be is reported: a request sent
// without it would mean something else.
bool ccProcessRequest::Serialize(fwk::cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && m_profileId.Serialize(buffer) && m_verb.Serialize(buffer) &&
           m_resource.Serialize(buffer) && m_fragmentation.Serialize(buffer) &&
           SerializeAttached(buffer, m_objects) && SerializeAttached(buffer, m_queryParams) &&
           m_source.Serialize(buffer);
}

bool ccProcessRequest::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, 1)) {
        FWK_TRACE("KMB", "083", 1,
                  "ccProcessRequest::Deserialize invalid version " + std::to_string(version & 0xFF),
                  "");
        return false;
    }
    fwk::s_bool hasObjects;
    // The flag that says whether objects follow is part of the mandatory head, so a buffer that
    // ends before it is refused.
    if (!m_profileId.Deserialize(buffer) || !m_verb.Deserialize(buffer) ||
        !m_resource.Deserialize(buffer) || !m_fragmentation.Deserialize(buffer) ||
        !hasObjects.Deserialize(buffer)) {
        return false;
    }
    if (!DeserializeAttached(buffer, hasObjects, m_objects)) {
        return false;
    }
    // Older senders end here: a request without a query flag has no query.
    fwk::s_bool hasQuery;
    hasQuery.Deserialize(buffer);
    if (!DeserializeAttached(buffer, hasQuery, m_queryParams)) {
        return false;
    }
    // Older senders end before the source too: such a request names none.
    return buffer.Remaining() == 0 || m_source.Deserialize(buffer);
}

// A list of what may be shown, not of what must be hidden: a new or misspelt key is masked until
// it is added here. Case does not matter, so "Scope" passes like "scope".
bool ccProcessRequest::IsHarmlessKey(const std::string& key) {
    const std::string lower = fwk::cHelper::StringToLower(key);
    for (const char* harmless : {"method", "scope", "name", "process"}) {
        if (lower == harmless) {
            return true;
        }
    }
    return false;
}

std::string ccProcessRequest::ToString(const std::string& format) const {
    std::string query = "none";
    if (m_queryParams != nullptr) {
        // The masking works on a copy, as the request itself still needs the real values. With
        // method=status and pin=12, the text keeps "status" and shows "*****" for pin.
        fwk::s_map_string_string masked(*m_queryParams);
        for (auto& entry : masked) {
            if (!IsHarmlessKey(entry.first.str())) {
                entry.second = "*****";
            }
        }
        query = masked.ToString(format);
    }
    return "profileId=" + m_profileId.str() + "\r\nverb=" + m_verb.str() +
           "\r\nresource=" + m_resource.str() + "\r\nqueryParams:" + query +
           "\r\nfragmentation=" + m_fragmentation.ToString("") + "\r\nsource=" + m_source.str() +
           "\r\nobjects=" + (m_objects != nullptr ? m_objects->ToString(format) : "none");
}

} // namespace kmb
